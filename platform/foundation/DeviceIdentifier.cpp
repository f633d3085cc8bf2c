/*
 * Gives the device a 32-digit hex identifier. uniqueIdentifier asks systemd for one derived from
 * the machine id and, when that fails, falls back to storedIdentifier, which reads a file in the
 * documents directory or writes a new random one there. Both ways format 16 bytes through hex, so
 * the results have one shape. A mutex covers the read-or-create step.
 */
#include "DeviceIdentifier.h"

#include "Directories.h"
#include "Files.h"
#include "Hex.h"
#include "Log.h"

#include <systemd/sd-id128.h>

#include <cstring>
#include <mutex>
#include <random>

namespace {

// Names this application to sd_id128_get_machine_app_specific. Not a secret: it only keeps
// our identifier apart from other applications' identifiers for the same machine.
constexpr std::uint8_t kApplicationKey[16] = {0xa9, 0x6c, 0xe6, 0x99, 0xa3, 0x13, 0x45, 0x95,
                                              0x92, 0x33, 0x5d, 0xc7, 0x5c, 0x78, 0x01, 0x87};

std::string hex(const std::uint8_t (&bytes)[16]) {
    return Hex::ofBytes(bytes);
}

// Accepts lower-case digits alone, since hex writes no others; storedIdentifier replaces a file
// with upper-case or missing digits.
bool wellFormed(const std::string& id) {
    if (id.size() != 32)
        return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string randomIdentifier() {
    std::uint8_t bytes[16];
    sd_id128_t random;
    if (sd_id128_randomize(&random) == 0) {
        std::memcpy(bytes, random.bytes, sizeof bytes);
    } else {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(device());
    }
    return hex(bytes);
}

std::mutex gMutex;

} // namespace

namespace DeviceIdentifier {

std::string storedIdentifier() {
    // Held from the read to the write, so two threads that both find no file cannot return
    // different identifiers.
    std::lock_guard lock(gMutex);
    const auto path = Directories::documents() / "deviceid";
    // An identifier is 32 hex digits and a line end; a longer file is not one.
    if (auto content = Files::readPrivate(path, 64)) {
        std::string id = *content;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        if (wellFormed(id))
            return id;
        QLOG_ERROR("replacing the unreadable device identifier in %s", path.c_str());
    }
    std::string id = randomIdentifier();
    if (auto written = Files::writeAtomically(path, id + "\n",
                                              std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write);
        !written)
        QLOG_ERROR("cannot keep the device identifier: %s", written.error().c_str());
    // Returned even when the write failed: the caller gets a usable value, though it was not kept
    // for a later run.
    return id;
}

std::string uniqueIdentifier() {
    sd_id128_t key;
    std::memcpy(key.bytes, kApplicationKey, sizeof key.bytes);
    sd_id128_t id;
    if (int r = sd_id128_get_machine_app_specific(key, &id); r < 0) {
        // The sd-id128 functions return a negative errno value, hence -r for strerror.
        QLOG("no machine id (%s); using a stored device identifier", std::strerror(-r));
        return storedIdentifier();
    }
    std::uint8_t bytes[16];
    std::memcpy(bytes, id.bytes, sizeof bytes);
    return hex(bytes);
}

} // namespace DeviceIdentifier
