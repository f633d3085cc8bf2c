/*
 * Turns a status code into short readable text, choosing the form by its bytes and size.
 */
#include "CAX4CCString.h"

#include <cstdio>

CAX4CCString::CAX4CCString(OSStatus error) {
    const auto bits = static_cast<UInt32>(error);
    // Most significant byte first: 0x666D743F becomes 'fmt?', while -50 (0xFFFFFFCE) has
    // unprintable bytes and comes out as -50.
    const char c[4] = {char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    bool printable = true;
    for (char ch : c)
        printable = printable && static_cast<unsigned char>(ch) >= 32 &&
                    static_cast<unsigned char>(ch) <= 126;
    if (printable)
        std::snprintf(mStr, sizeof mStr, "'%c%c%c%c'", c[0], c[1], c[2], c[3]);
    else if (error > -200000 && error < 200000)
        std::snprintf(mStr, sizeof mStr, "%d", int(error));
    else
        std::snprintf(mStr, sizeof mStr, "0x%x", unsigned(bits));
}
