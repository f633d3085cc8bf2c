/*
 * Parses a survey reply into its id, prompt and answer pairs, stopping early when the data runs
 * out.
 */
#include "SurveyResponse.h"

#include "Log.h"

#include <algorithm>

void SurveyResponse::parseCustom() {
    ResponseParser& p = parser();
    surveyId_ = p.nextString();
    surveyPrompt_ = p.nextString();
    numChoices_ = p.nextInteger();
    // Parsing again replaces earlier choices instead of adding to them.
    choices_.clear();
    // A choice takes at least two bytes; the count is only a hint.
    if (numChoices_ > 0)
        choices_.reserve(static_cast<std::size_t>(std::min(numChoices_, p.remaining() / 2)));
    for (std::int32_t i = 0; i < numChoices_; ++i) {
        if (p.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d choices", i, numChoices_);
            break;
        }
        std::string code = p.nextString();
        std::string label = p.nextString();
        QLOG("%s, %s", code.c_str(), label.c_str());
        // Moved only after the log line, which still needs both strings.
        choices_.push_back(Choice{std::move(code), std::move(label)});
    }
}
