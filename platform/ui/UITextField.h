#pragma once

#include "DisplayText.h"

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
    void setText(const std::string& text) { QLineEdit::setText(::displayText(text)); }
    using QLineEdit::setText;

    /// Lets the user type at most this many characters, counted as a reader counts them
    /// (grapheme clusters: an accented letter, a flag or an emoji is one); an edit that would
    /// go past it is refused whole. Negative: no limit. A text set by the program is not cut.
    void setMaximumCharacters(int maximum);
    int maximumCharacters() const { return maximumCharacters_; }
    int characterCount() const { return characterCount(text()); }
    static int characterCount(const QString& text);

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
    int maximumCharacters_ = -1;
};
