#pragma once

#include <string>

namespace DeviceIdentifier {

/// This app's identifier for the device: 32 lower-case hex digits derived from the machine id
/// with an app-specific key (sd_id128_get_machine_app_specific), so it never reveals the
/// machine id itself. Stable across runs.
std::string uniqueIdentifier();

} // namespace DeviceIdentifier
