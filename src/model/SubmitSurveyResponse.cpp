/*
 * Reads one string from the reply body and keeps it.
 */
#include "SubmitSurveyResponse.h"

void SubmitSurveyResponse::parseCustom() {
    successMessage_ = parser().nextString();
}
