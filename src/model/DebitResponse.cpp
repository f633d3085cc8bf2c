/*
 * Reads a debit reply, whose body is a single text.
 */
#include "DebitResponse.h"

void DebitResponse::parseCustom() {
    instructionText_ = parser().nextString();
}
