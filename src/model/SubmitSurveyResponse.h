#pragma once

#include "Response.h"

#include <string>

/// Reply to a survey answer or a feedback text: successMessage, the text shown to the user.
class SubmitSurveyResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "SubmitSurveyResponse"; }

    const std::string& successMessage() const noexcept { return successMessage_; }
    void setSuccessMessage(std::string text) { successMessage_ = std::move(text); }

  private:
    std::string successMessage_;
};
