#include "UILabel.h"

UILabel::UILabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText); // server text is shown as it is, never as markup
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
