/*
 * Stores progress as a float and shows it in 1000 steps, so 0.25 becomes 250; NaN counts as 0
 * because clamping would let it through.
 */
#include "UIProgressView.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSteps = 1000;
}

UIProgressView::UIProgressView(QWidget* parent) : QProgressBar(parent) {
    setRange(0, kSteps);
    setValue(0);
    setTextVisible(false);
}

void UIProgressView::setProgress(float progress, bool) {
    if (std::isnan(progress))
        progress = 0.0f;
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    setValue(static_cast<int>(std::lround(progress_ * kSteps)));
}
