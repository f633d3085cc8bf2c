#pragma once

#include "AudioTypes.h"

/// A status as text of at most 15 characters: 'abcd' when its four bytes are all printable,
/// else decimal when it lies within +-199999, else 0x and lower-case hexadecimal.
class CAX4CCString {
  public:
    explicit CAX4CCString(OSStatus error);
    const char* get() const { return mStr; }
    operator const char*() const { return mStr; }

  private:
    char mStr[16];
};
