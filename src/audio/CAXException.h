#pragma once

#include "AudioTypes.h"

/// The error raised inside the player and the recorder when a platform call fails: what was
/// being done and the call's status. It is caught at the edge of each of their operations and
/// printed there; it never leaves them.
class CAXException {
  public:
    /// The operation text is cut at 255 characters; none gives an empty one.
    CAXException(const char* operation, OSStatus err);

    /// Prints "Error: <operation> (<status>)" to standard error.
    void print() const;

    char mOperation[256];
    OSStatus mError;
};

/// Raises CAXException with the text when the status of a platform call is not noErr.
#define XThrowIfError(error, operation)                                                            \
    do {                                                                                           \
        const OSStatus xThrowStatus_ = (error);                                                    \
        if (xThrowStatus_ != noErr)                                                                \
            throw CAXException(operation, xThrowStatus_);                                          \
    } while (0)
