/*
 * Stores a bounded copy of the operation text with the status, and formats both for printing.
 */
#include "CAXException.h"

#include "CAX4CCString.h"

#include <cstdio>
#include <cstring>

CAXException::CAXException(const char* operation, OSStatus err) : mError(err) {
    if (!operation) {
        mOperation[0] = '\0';
        return;
    }
    std::strncpy(mOperation, operation, sizeof mOperation - 1);
    // strncpy writes no terminator when the text fills all 255 characters.
    mOperation[sizeof mOperation - 1] = '\0';
}

void CAXException::print() const {
    std::fprintf(stderr, "Error: %s (%s)\n", mOperation, CAX4CCString(mError).get());
}
