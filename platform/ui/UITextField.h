#pragma once

#include <QLineEdit>

#include <memory>
#include <string>

class UITextField;

/// Asked when Return is pressed in a field.
class UITextFieldDelegate {
  public:
    virtual ~UITextFieldDelegate() = default;
    /// Answer true to let the field give up the input focus.
    virtual bool textFieldShouldReturn(UITextField& /*textField*/) { return true; }
};

/// A one-line text field.
class UITextField : public QLineEdit {
    Q_OBJECT
  public:
    explicit UITextField(QWidget* parent = nullptr);

    std::string textString() const { return text().toStdString(); }
    void setText(const std::string& text) { QLineEdit::setText(QString::fromStdString(text)); }
    using QLineEdit::setText;

    /// Not owned; the delegate must outlive the field or be cleared.
    void setDelegate(UITextFieldDelegate* delegate) { delegate_ = delegate; }
    UITextFieldDelegate* delegate() const { return delegate_; }

    /// Takes the input focus (the keyboard shows at once).
    void becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const { return firstResponder_; }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    UITextFieldDelegate* delegate_ = nullptr;
    bool firstResponder_ = false;
};
