/*
 * Reads the shared media header, two integers and four texts, in wire order.
 */
#include "MediaResponse.h"

void MediaResponse::parseCustom() {
    ResponseParser& p = parser();
    contentType_ = p.nextInteger();
    credits_ = p.nextInteger();
    imageIdForPassback_ = p.nextString();
    title_ = p.nextString();
    description_ = p.nextString();
    copyright_ = p.nextString();
}
