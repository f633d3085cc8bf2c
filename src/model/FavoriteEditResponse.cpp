/*
 * Reads a flag, true only for 1, then a text.
 */
#include "FavoriteEditResponse.h"

void FavoriteEditResponse::parseCustom() {
    isFavorite_ = parser().nextInteger() == 1;
    text_ = parser().nextString();
}
