#pragma once

#include <QObject>
#include <QPointer>

#include <string>

class ModalOverlay;

/// The loading sheet: a dark translucent panel with a title ("Loading..."), a spinner and a
/// Cancel button, laid over the whole window so that nothing below can be tapped. Cancel and
/// Escape give up the exchange the UI thread waits for (RunLoop::giveUpWaits): the caller gets
/// its reply as given up and leaves the screen as it was. Made once and reused.
/// show() and dismiss() may be called from any thread: off the UI thread they are queued to
/// it, in order, so a dismissal queued after a display never overtakes it. The spinner keeps
/// turning while the UI thread waits in RunLoop::waitFor.
class LoadingSheet : public QObject {
    Q_OBJECT
  public:
    /// An empty title is "Loading..." in the user's language.
    explicit LoadingSheet(std::string title = {});
    ~LoadingSheet() override;

    const std::string& title() const { return title_; }

    void show();
    void dismiss(bool animated = true);
    /// On screen now (UI thread).
    bool isShowing() const;

  private:
    void doShow();
    void doDismiss();

    std::string title_;
    QPointer<ModalOverlay> overlay_;
};
