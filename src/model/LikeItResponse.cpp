/*
 * Reads the reply's only field, the identifier of the tone.
 */
#include "LikeItResponse.h"

void LikeItResponse::parseCustom() {
    imageId_ = parser().nextString();
}
