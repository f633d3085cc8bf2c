/*
 * Holds the one text of a debit reply, which stays empty until parseCustom takes it from the
 * inherited parser or the setter replaces it.
 */
#pragma once

#include "Response.h"

#include <string>

/// Reply to a debit: instructionText.
class DebitResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "DebitResponse"; }

    const std::string& instructionText() const noexcept { return instructionText_; }
    void setInstructionText(std::string text) { instructionText_ = std::move(text); }

  private:
    std::string instructionText_;
};
