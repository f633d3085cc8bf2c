/*
 * Reads a picture download in wire order: the shared media header must come first, then ten kept
 * texts and a skipped one, and finally the picture data.
 */
#include "ImageResponse.h"

void ImageResponse::parseCustom() {
    MediaResponse::parseCustom();
    ResponseParser& p = parser();
    somthing1_ = p.nextString();
    somthing2_ = p.nextString();
    somthing3_ = p.nextString();
    somthing4_ = p.nextString();
    somthing5_ = p.nextString();
    p.nextString(); // the sixth text is sent and not kept
    previewExtension_ = p.nextString();
    targetExtension_ = p.nextString();
    somthing6_ = p.nextString();
    somthing7_ = p.nextString();
    somthing8_ = p.nextString();
    file_ = p.nextData();
}
