#pragma once

#include <memory>

/// How a pop-up refers to its delegate: weakly, or holding it alive until the pop-up has been
/// dismissed, for a delegate nobody else keeps (a fire-and-forget alert).
template <class Delegate> class DelegateHold {
public:
    void set(std::weak_ptr<Delegate> delegate) {
        weak_ = std::move(delegate);
        held_.reset();
    }
    void set(std::shared_ptr<Delegate> delegate) {
        weak_ = delegate;
        held_ = std::move(delegate);
    }
    /// The delegate, or nullptr once it is gone. Read on the UI thread only; delegates are
    /// released on that thread too, so the pointer stays valid for the caller's call.
    Delegate* get() const {
        if (held_)
            return held_.get();
        if (auto d = weak_.lock())
            return d.get();
        return nullptr;
    }
    /// Lets go of a held delegate after the dismissal; a weak reference stays.
    void release() { held_.reset(); }

private:
    std::weak_ptr<Delegate> weak_;
    std::shared_ptr<Delegate> held_;
};
