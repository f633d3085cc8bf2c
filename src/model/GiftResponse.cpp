/*
 * Reads an item identifier and then a text, in order.
 */
#include "GiftResponse.h"

void GiftResponse::parseCustom() {
    giftId_ = parser().nextString();
    text_ = parser().nextString();
}
