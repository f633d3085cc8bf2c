#pragma once

#include "HandlerGroup.h"

#include <string>

/// Surveys and feedback forms: a survey's question, its answer, and a feedback text.
class FeedbackHandlers : HandlerGroup {
  public:
    explicit FeedbackHandlers(ContentService& service) : HandlerGroup(service) {}

    std::string survey(const Params& params);
    std::string surveyAnswer(const std::string& subscriber, const Params& params,
                             const std::string& client);
    std::string feedback(const std::string& subscriber, const Params& params,
                         const std::string& client);

  private:
    /// Counts a feedback text or survey answer, or refuses it when a limit is met.
    void chargeAnswer(const std::string& subscriber, const std::string& client);
};
