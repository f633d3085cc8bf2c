#pragma once

#include "UITextField.h"
#include "UIViewController.h"

#include <memory>
#include <optional>
#include <string>

/// Asks for the user's e-mail address (showing the stored one, to change) and has the item sent
/// there. Return in the field sends to the address as typed; once the server has taken it, the
/// address is stored and the screen leaves. A refused address is neither stored nor lost: the
/// screen stays with it for correcting.
class EMailPromptViewController : public UIViewController, public UITextFieldDelegate {
    Q_OBJECT
  public:
    explicit EMailPromptViewController(std::string nibName);
    ~EMailPromptViewController() override;

    static std::shared_ptr<EMailPromptViewController> create(std::string nibName) {
        return std::make_shared<EMailPromptViewController>(std::move(nibName));
    }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool textFieldShouldReturn(UITextField& textField) override;
    /// Sends the item to the stored address.
    void sendDownload(QObject* sender = nullptr);

    const std::optional<std::string>& toneId() const { return toneId_; }
    void setToneId(std::optional<std::string> toneId) { toneId_ = std::move(toneId); }
    UITextField* EMailAddress() const { return EMailAddress_; }

    /// The gift to the stored address with the shipped sender and message, bracketed by the
    /// loading sheet; the outcome is shown in an "OK" pop-up. Shared with the change-address
    /// alert of the list screen.
    static void sendToStoredAddress(const std::optional<std::string>& itemId);
    /// The same gift to that address; true when the server took it.
    static bool sendToAddress(const std::optional<std::string>& itemId,
                              const std::optional<std::string>& address);

  private:
    UITextField* EMailAddress_ = nullptr;
    std::optional<std::string> toneId_;
};
