#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

/// How a pop-up refers to its delegate. A delegate given by pointer is not owned: when it is a
/// QObject (a screen) the pop-up watches it and tells nobody once it is gone; any other must
/// outlive the pop-up or take itself off with set(nullptr). A delegate given as unique_ptr (an
/// answer nobody else keeps) belongs to the pop-up and goes with it.
template <class Delegate> class PopupDelegate {
  public:
    void set(Delegate* delegate) {
        owned_.reset();
        delegate_ = delegate;
        watched_ = dynamic_cast<QObject*>(delegate);
        isWatched_ = !watched_.isNull();
    }
    void set(std::unique_ptr<Delegate> delegate) {
        set(delegate.get());
        owned_ = std::move(delegate);
    }
    /// The delegate, or nullptr when there is none or it is gone. UI thread only.
    Delegate* get() const {
        if (isWatched_ && watched_.isNull())
            return nullptr;
        return delegate_;
    }

  private:
    Delegate* delegate_ = nullptr;
    QPointer<QObject> watched_;
    bool isWatched_ = false;
    std::unique_ptr<Delegate> owned_;
};
