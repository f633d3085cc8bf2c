/*
 * Delivers named notifications synchronously to registrations kept in one list behind one mutex. A
 * post copies the registrations whose name matches exactly while it holds the lock, then calls
 * them in list order without it. The shared pointers keep an observer's function alive even if it
 * is removed during that post. An observer added while a post is calling its targets is reached
 * only by later posts.
 */
#include "NotificationCenter.h"

#include "Log.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace {

struct Registration {
    NotificationCenter::ObserverId id;
    std::string name;
    NotificationCenter::Observer observer;
    // Cleared on removal, so a post already under way skips an observer removed meanwhile.
    std::atomic<bool> active{true};
};

} // namespace

struct NotificationCenter::Impl {
    std::mutex mutex;
    ObserverId nextId = 1;
    std::vector<std::shared_ptr<Registration>> registrations;
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name,
                                                               Observer observer) {
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->observer = std::move(observer);
    // Taking the id and appending under one lock keeps the list in id order, which is the order of
    // delivery. Adding the same function twice gives two registrations, and both are called.
    std::lock_guard lock(impl_->mutex);
    registration->id = impl_->nextId++;
    impl_->registrations.push_back(registration);
    return registration->id;
}

// An unknown or already removed id changes nothing. This doesn't wait for a call in progress on
// another thread, so the observer may still be running when it returns.
void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->registrations;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->active = false;
            list.erase(it);
            return;
        }
    }
}

void NotificationCenter::postNotification(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> targets;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& registration : impl_->registrations)
            if (registration->name == notification.name)
                targets.push_back(registration);
    }
    // Observers run without the lock, so they may add or remove observers or post again.
    for (const auto& registration : targets) {
        if (!registration->active || !registration->observer)
            continue;
        // Catching per observer lets the remaining targets run after one throws.
        try {
            registration->observer(notification);
        } catch (const std::exception& e) {
            QLOG_ERROR("observer of %s threw: %s", notification.name.c_str(), e.what());
        } catch (...) {
            QLOG_ERROR("observer of %s threw", notification.name.c_str());
        }
    }
}

void NotificationCenter::postNotification(const std::string& name) {
    postNotification(Notification{name, {}, {}});
}
