#pragma once

/// Whether PortAudio's ALSA host can list the devices without aborting the process.
///
/// Its enumeration first opens every listed device except the "default" and "dmix" PCMs, then
/// those two, and asserts in between that the first pass left a slot over. With neither of
/// them defined and every other device opening (an ALSA configuration that defines no PCM at
/// all, or only a few that work) that assertion fails and the process aborts. Every ordinary
/// ALSA set-up defines both, so PortAudio is only started when the configuration defines one
/// of them; without either the machine counts as having no sound device. True when the
/// configuration cannot be read: PortAudio then fails with an error of its own.
bool alsaEnumerationIsSafe();
