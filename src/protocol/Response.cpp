/*
 * Reads the error code first, then takes one of two paths: a non-zero code is followed by a
 * message field, while zero leaves the parser, already past the code, to the derived class's
 * parseCustom.
 */
#include "Response.h"

#include "Log.h"

Response::Response(std::string data) : parser_(std::move(data)) {}

Response::Response(std::shared_ptr<const std::string> data) : parser_(std::move(data)) {}

Response& Response::parse() {
    // A reply logs a line per field: written out together when the parse is done.
    Log::Batch batch;
    QLOG("======= BEGIN PARSE REQUEST");
    // An empty reply reads as code 0, so it takes the success path.
    errorCode_ = parser_.nextInteger();
    QLOG(" parse error code is %d", errorCode_);
    if (errorCode_ != 0)
        errorMessage_ = parser_.nextString();
    else
        parseCustom();
    QLOG("======= END PARSE REQUEST");
    return *this;
}

void Response::parseCustom() {
    QLOG_ERROR("WARNING: parseCustom needs to be implemented for %s", className());
}

std::string Response::diagnosticText() const {
    std::string text = className();
    text += "(code=" + std::to_string(errorCode_);
    if (errorMessage_)
        text += ",message=" + *errorMessage_;
    text += ")";
    return text;
}
