/*
 * Reads the fields in reply order; title_ must be set before image_, which takes its name from it.
 */
#include "ToneInfoResponse.h"

void ToneInfoResponse::parseCustom() {
    ResponseParser& p = parser();
    minRecordTime_ = p.nextInteger();
    maxRecordTime_ = p.nextInteger();
    referenceString_ = p.nextString();
    title_ = p.nextString();
    imageId_ = p.nextInteger();
    image_ = Image::imageNamed(title_, p.nextData());
}
