#include "Properties.h"

#include "Utilities.h"

#include "Directories.h"
#include "Files.h"
#include "HttpClient.h"
#include "Log.h"
#include "PropertyList.h"
#include "Resources.h"

#include <charconv>
#include <memory>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kShippedSettings = "WallpaperRingtoneBaseProperties.plist";
/// A PEM file of certificate authorities trusted for the servers of the settings, beside the
/// system's; a relative path is taken from the settings file's directory.
constexpr const char* kServerCAFileKey = "serverCAFile";

std::unique_ptr<Properties>& instanceSlot() {
    static std::unique_ptr<Properties> instance;
    return instance;
}

std::optional<std::filesystem::path>& settingsOverride() {
    static std::optional<std::filesystem::path> path;
    return path;
}

// Settings are read as text; numbers and flags of the property list become their decimal text.
std::optional<std::string> settingText(const PlistValue& value) {
    if (const auto* text = value.asString())
        return *text;
    if (const auto* number = value.asInteger())
        return std::to_string(*number);
    if (const auto* flag = value.asBool())
        return std::string(*flag ? "1" : "0");
    if (const auto* real = value.asReal()) {
        char buffer[32];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *real);
        if (ec == std::errc())
            return std::string(buffer, end);
    }
    return std::nullopt;
}

/// The settings on one line: the log writes a line break inside a line as "\n".
std::string describe(const Properties::PropertyMap& map) {
    std::string text = "{";
    for (const auto& [key, value] : map) {
        text += " ";
        text += key;
        text += " = ";
        text += value;
        text += ";";
    }
    return text + " }";
}

/// Replaces the state file in one step, readable by the user only; false, with a log line
/// naming what was not saved, when that failed.
bool writeStateFile(const std::filesystem::path& path, const std::string& text, const char* what) {
    if (auto written = Files::writeAtomically(
            path, text, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        !written) {
        QLOG_ERROR("WARNING - could not save %s: %s", what, written.error().c_str());
        return false;
    }
    return true;
}

// A state file that is missing is simply absent; anything else that keeps it from being read
// (a symbolic link, a FIFO, a file too large or holding what no id, address or name holds) is
// absent too, with a line in the log saying why. Ids and addresses are ASCII; a name is UTF-8.
std::optional<std::string> readStateFile(const std::filesystem::path& path, std::size_t limit,
                                         bool utf8 = false) {
    Result<std::string> content = Files::readPrivate(path, limit);
    if (!content) {
        std::error_code ec;
        if (std::filesystem::symlink_status(path, ec).type() !=
            std::filesystem::file_type::not_found)
            QLOG_ERROR("WARNING - ignoring %s", content.error().c_str());
        return std::nullopt;
    }
    if (content->empty())
        return std::nullopt;
    if (utf8 ? !Properties::isPrintableUtf8(*content) : !Properties::isPrintableAscii(*content)) {
        QLOG_ERROR("WARNING - ignoring %s: it holds bytes that are not printable %s", path.c_str(),
                   utf8 ? "UTF-8" : "ASCII");
        return std::nullopt;
    }
    return std::move(*content);
}

} // namespace

Properties& Properties::sharedInstance() {
    auto& slot = instanceSlot();
    if (!slot) {
        slot.reset(new Properties());
        slot->loadProperties();
    }
    return *slot;
}

void Properties::resetSharedInstance() {
    instanceSlot().reset();
}

void Properties::setPropertiesFilePath(std::optional<std::filesystem::path> path) {
    settingsOverride() = std::move(path);
}

std::filesystem::path Properties::propertiesFile() const {
    if (settingsOverride())
        return *settingsOverride();
    return Resources::pathFor(kShippedSettings).value_or(std::filesystem::path());
}

void Properties::loadProperties() {
    const std::filesystem::path path = propertiesFile();
    QLOG("Reading properties file %s", path.c_str());
    properties_.clear();
    // No file named gives an empty reason, as it always has.
    const Result<PlistValue> root =
        path.empty() ? fail("") : PropertyList::readFile(path, kMaxSettingsBytes);
    const PlistDictionary* dictionary = root ? root->asDictionary() : nullptr;
    if (!dictionary) {
        QLOG_ERROR("WARNING - no settings read from %s: %s", path.c_str(),
                   root ? "the top level is not a dictionary" : root.error().c_str());
    } else {
        for (const auto& [key, value] : *dictionary) {
            if (auto text = settingText(value))
                properties_.insert_or_assign(key, std::move(*text));
            else
                QLOG_ERROR("WARNING - setting %s is not a text, number or flag", key.c_str());
        }
    }
    QLOG("PROPERTIES: %s", describe(properties_).c_str());
    // A private CA of the operator's, trusted beside the system's for the servers named here
    // only (not for a base URL a server sends at start-up).
    std::string authority;
    if (auto file = propertyForKey(kServerCAFileKey); file && !file->empty()) {
        std::filesystem::path named(*file);
        authority = (named.is_relative() ? path.parent_path() / named : named).string();
    }
    std::vector<std::string> servers;
    for (const char* key : {"104", "uploadserver", "helpPageBaseUrl"})
        if (auto url = propertyForKey(key))
            servers.push_back(*url);
    HttpClient::trustPrivateAuthority(authority, servers);
}

void Properties::updatePropertiesFrom(const std::map<std::string, std::string>& overrides) {
    for (const auto& [key, value] : overrides)
        properties_.insert_or_assign(key, value);
}

std::optional<std::string> Properties::propertyForKey(std::string_view key) const {
    auto it = properties_.find(key);
    if (it == properties_.end())
        return std::nullopt;
    return it->second;
}

bool Properties::isPrintableAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

bool Properties::isPrintableUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                return false;
            ++p;
            continue;
        }
        const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
        if (length == 0 || c > 0xf4 || end - p < length)
            return false;
        char32_t code = c & (0x7f >> length);
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        // Overlong forms, surrogates, beyond the last code point, and the C1 controls.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff ||
            (code >= 0x80 && code < 0xa0))
            return false;
        p += length;
    }
    return true;
}

bool Properties::isValidSubscriberId(std::string_view id) {
    return id.size() <= kMaxSubscriberIdLength && isPrintableAscii(id);
}

std::filesystem::path Properties::subscriberFile() const {
    return Directories::documents() / "subscriberid";
}

std::filesystem::path Properties::emailFile() const {
    return Directories::documents() / "emailFile.txt";
}

std::filesystem::path Properties::senderFile() const {
    return Directories::documents() / "senderName.txt";
}

// A save cut short by the death of the process leaves its temporary file beside the state
// file (the state file itself still holds the old value). It may hold part of the subscriber
// id, so the next start removes it before anything writes again.
void Properties::loadSubscriberId() {
    Files::removeInterruptedWrites(subscriberFile());
    subscriberId_ = readStateFile(subscriberFile(), kMaxSubscriberIdLength);
}

void Properties::loadEmailAddress() {
    Files::removeInterruptedWrites(emailFile());
    // Read back as the prompt saves it: printable UTF-8, and never an address that would add
    // recipients to a gift (a file written before addresses were checked may hold one).
    emailAddress_ = readStateFile(emailFile(), kMaxEmailAddressLength, true);
    if (emailAddress_) {
        if (auto problem = Utilities::recipientAddressProblem(*emailAddress_)) {
            QLOG_ERROR("WARNING - ignoring %s: %s", emailFile().c_str(), problem->c_str());
            emailAddress_.reset();
        }
    }
}

void Properties::loadSenderName() {
    Files::removeInterruptedWrites(senderFile());
    senderName_ = readStateFile(senderFile(), kMaxSenderNameLength, true);
}

bool Properties::saveSenderName() {
    std::error_code ec;
    if (!senderName_) {
        std::filesystem::remove(senderFile(), ec);
        return true;
    }
    return writeStateFile(senderFile(), *senderName_, "the sender name");
}

bool Properties::saveSubscriberId() {
    if (!subscriberId_)
        return true;
    return writeStateFile(subscriberFile(), *subscriberId_, "the subscriber id");
}

bool Properties::saveEmailAddress() {
    if (!emailAddress_) {
        deleteEmailFile();
        return true;
    }
    // Replacing the file in one step keeps the old address on disk until the new one is safely
    // there, where deleting first could lose both.
    return writeStateFile(emailFile(), *emailAddress_, "the e-mail address");
}

bool Properties::forgetSubscriberId() {
    subscriberId_.reset();
    std::error_code ec;
    std::filesystem::remove(subscriberFile(), ec);
    if (ec)
        QLOG_ERROR("cannot remove %s: %s", subscriberFile().c_str(), ec.message().c_str());
    return !ec;
}

void Properties::deleteEmailFile() {
    const std::filesystem::path path = emailFile();
    QLOG("%s", path.c_str());
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
