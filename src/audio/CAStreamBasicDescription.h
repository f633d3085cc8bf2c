/*
 * Adds zeroed construction, implicit conversion from the plain format record and a linear PCM
 * test, without adding any fields.
 */
#pragma once

#include "AudioTypes.h"

/// The stream format record, cleared when made.
struct CAStreamBasicDescription : AudioStreamBasicDescription {
    CAStreamBasicDescription() : AudioStreamBasicDescription{} {}
    CAStreamBasicDescription(const AudioStreamBasicDescription& d)
        : AudioStreamBasicDescription(d) {}

    bool IsPCM() const { return mFormatID == kAudioFormatLinearPCM; }
};
