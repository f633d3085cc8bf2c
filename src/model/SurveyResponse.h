#pragma once

#include "Response.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// A survey: surveyId, surveyPrompt, numChoices, then numChoices pairs of answer code and label.
class SurveyResponse : public Response {
  public:
    /// Answer code (sent back), then label (shown).
    using Choice = std::array<std::string, 2>;

    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "SurveyResponse"; }

    const std::string& surveyId() const noexcept { return surveyId_; }
    void setSurveyId(std::string text) { surveyId_ = std::move(text); }
    const std::string& surveyPrompt() const noexcept { return surveyPrompt_; }
    void setSurveyPrompt(std::string text) { surveyPrompt_ = std::move(text); }
    /// The count the server sent; choices may hold fewer when the reply was cut short.
    std::int32_t numChoices() const noexcept { return numChoices_; }
    void setNumChoices(std::int32_t value) noexcept { numChoices_ = value; }
    const std::vector<Choice>& choices() const noexcept { return choices_; }
    void setChoices(std::vector<Choice> choices) { choices_ = std::move(choices); }

  private:
    std::string surveyId_;
    std::string surveyPrompt_;
    std::int32_t numChoices_ = 0;
    std::vector<Choice> choices_;
};
