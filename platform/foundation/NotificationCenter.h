#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct Notification {
    std::string name;
    /// The object the notification is about (for example an audio queue); may be empty.
    std::any object;
    std::map<std::string, std::any> userInfo;
};

/// Process-wide named notifications. Observers run synchronously on the posting thread, in the
/// order they were added. Thread-safe; an observer may remove itself while it runs.
class NotificationCenter {
public:
    using ObserverId = std::uint64_t;
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    ObserverId addObserver(const std::string& name, Observer observer);
    void removeObserver(ObserverId id);
    void postNotification(const Notification& notification);
    void postNotification(const std::string& name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
