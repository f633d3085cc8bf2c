#pragma once

#include <string>

namespace DeviceIdentifier {

/// This app's identifier for the device: 32 lower-case hex digits derived from the machine id
/// with an app-specific key (sd_id128_get_machine_app_specific), so it never reveals the
/// machine id itself. Stable across runs. On a machine without an id (some containers) it is
/// storedIdentifier() instead.
std::string uniqueIdentifier();

/// A random identifier of the same form, made once and kept in the documents directory
/// (file "deviceid", readable by the user only).
std::string storedIdentifier();

} // namespace DeviceIdentifier
