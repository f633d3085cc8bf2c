#pragma once

#include "AudioTypes.h"

/// How the device backends reach the session.

/// Forgets every listener, the category and the activity (a new backend was chosen).
void AudioSessionForget();
/// Posts the interruption listener to its run loop.
void AudioSessionDeliverInterruption(UInt32 state);
/// Posts every route-change listener to the run loop with the reason in its dictionary.
void AudioSessionDeliverRouteChange(SInt32 reason);
