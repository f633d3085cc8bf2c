#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

/// The one store of settings and of the state kept between runs. Settings come from the shipped
/// property list "WallpaperRingtoneBaseProperties.plist" (or the file set with
/// setPropertiesFilePath), overridden for the run by the server's start-up values, which are
/// never written back. The subscriber id and the e-mail address live in the files
/// "subscriberid" and "emailFile.txt" of the documents directory, each replaced atomically and
/// readable by the user only. The subscriber id is this handset's only credential: it is never
/// written to the log.
class Properties {
  public:
    /// Setting values as text: numbers and flags of the property list become decimal text
    /// (true is "1", false "0"), so every reader converts the text it needs.
    using PropertyMap = std::map<std::string, std::string, std::less<>>;

    /// The most a state file may hold; a longer one counts as absent.
    static constexpr std::size_t kMaxSubscriberIdLength = 64;
    static constexpr std::size_t kMaxEmailAddressLength = 320;
    static constexpr std::size_t kMaxSenderNameLength = 320;
    /// A settings file larger than this is not read.
    static constexpr std::size_t kMaxSettingsBytes = std::size_t(1) << 20;

    /// Only bytes 0x20 to 0x7e.
    static bool isPrintableAscii(std::string_view text);
    /// Well-formed UTF-8 without control characters (a name the user typed).
    static bool isPrintableUtf8(std::string_view text);
    /// What a subscriber id may be: at most kMaxSubscriberIdLength printable ASCII characters
    /// (empty included: it stands for no id).
    static bool isValidSubscriberId(std::string_view id);

    /// The store; on first use it is made and loadProperties runs.
    static Properties& sharedInstance();
    /// Drops the store (tests): the next sharedInstance starts over from the settings file.
    static void resetSharedInstance();
    /// Reads settings from this file instead of the shipped one (the inspector's --settings);
    /// nullopt goes back to the shipped file. Takes effect at the next loadProperties.
    static void setPropertiesFilePath(std::optional<std::filesystem::path> path);

    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    /// Path of the settings file; empty when the shipped file cannot be found.
    std::filesystem::path propertiesFile() const;
    /// Replaces the settings with the file's dictionary; a missing or unreadable file, or one
    /// whose top level is not a dictionary, leaves them empty.
    void loadProperties();
    /// Sets every entry of the given map over the current settings; other keys keep their values.
    void updatePropertiesFrom(const std::map<std::string, std::string>& overrides);
    std::optional<std::string> propertyForKey(std::string_view key) const;

    std::filesystem::path subscriberFile() const;
    std::filesystem::path emailFile() const;
    /// "senderName.txt": the name last sent as the sender of a gift to a friend.
    std::filesystem::path senderFile() const;

    /// Reads the subscriber file; an unreadable or empty file leaves the id absent, and so does
    /// one that is not a regular file of its own (a symbolic link is not followed), is longer
    /// than kMaxSubscriberIdLength or holds other than printable ASCII. A file others may read
    /// is made private first.
    void loadSubscriberId();
    /// Reads the e-mail file the same way (at most kMaxEmailAddressLength bytes).
    void loadEmailAddress();
    /// Replaces the subscriber file with the id; nothing is written when the id is absent.
    /// Returns false when writing failed (the id then stays in memory for the run).
    bool saveSubscriberId();
    /// Replaces the e-mail file with the address; an absent address only removes the file.
    bool saveEmailAddress();
    /// The sender name's file, read and written as the e-mail file is.
    void loadSenderName();
    bool saveSenderName();
    /// Removes the e-mail file; a missing file is not an error.
    void deleteEmailFile();
    /// Drops the subscriber id, in memory and on disk, so that the next start-up exchange is a
    /// first contact. Returns false when the file could not be removed.
    bool forgetSubscriberId();

    const std::optional<std::string>& subscriberId() const noexcept { return subscriberId_; }
    void setSubscriberId(std::optional<std::string> id) { subscriberId_ = std::move(id); }
    const std::optional<std::string>& emailAddress() const noexcept { return emailAddress_; }
    void setEmailAddress(std::optional<std::string> address) { emailAddress_ = std::move(address); }
    const std::optional<std::string>& senderName() const noexcept { return senderName_; }
    void setSenderName(std::optional<std::string> name) { senderName_ = std::move(name); }
    const PropertyMap& properties() const noexcept { return properties_; }
    void setProperties(PropertyMap properties) { properties_ = std::move(properties); }

  private:
    Properties() = default;

    PropertyMap properties_;
    std::optional<std::string> subscriberId_;
    std::optional<std::string> emailAddress_;
    std::optional<std::string> senderName_;
};
