/*
 * Sends surveys to clients and stores their answers and feedback texts. Both storing handlers keep
 * one order: find the form in the catalogue, check the text, ask for room, charge the hourly
 * limits through chargeAnswer(), store the row, and reply with the form's thanks. Input refused by
 * a check therefore uses up none of the sender's allowance.
 */
#include "FeedbackHandlers.h"

#include "HandlerSupport.h"
#include "TrustedProxies.h"

#include <algorithm>

using namespace service;

std::string FeedbackHandlers::survey(const Params& params) {
    Args args(params);
    const int id = args.number("id");
    const Survey* s = catalogue_->survey(id);
    if (!s)
        fail(kNotFound, "There is no survey " + std::to_string(id) + ".");
    ResponseWriter w;
    // The number of choices goes before the choices, so a reader knows how many pairs follow: two
    // choices give a 2 and then four strings.
    w.integer(0)
        .string(std::to_string(s->id))
        .string(s->prompt)
        .integer(static_cast<std::int64_t>(s->choices.size()));
    for (const auto& [code, label] : s->choices)
        w.string(code).string(label);
    return std::move(w).take();
}

// Answers and feedback share these two counters, one by subscriber and one by network address.
// take() gives a waiting time only when it refuses.
void FeedbackHandlers::chargeAnswer(const std::string& subscriber, const std::string& client) {
    if (const auto wait = limiter_.answers.take(subscriber))
        failLimit("You may send " + std::to_string(limiter_.limits().answersPerHour) +
                      " feedback texts and survey answers an hour.",
                  secondsOf(*wait));
    // Without a client address only the subscriber's limit applies.
    if (client.empty())
        return;
    if (const auto wait = limiter_.answersByAddress.take(TrustedProxies::limitKey(client))) {
        // Gives back the count taken above, so that a request refused for its address does not
        // also use up the subscriber's hour.
        limiter_.answers.refund(subscriber);
        failLimit("Feedback and survey answers from your network address are limited to " +
                      std::to_string(limiter_.limits().answersPerAddressPerHour) + " an hour.",
                  secondsOf(*wait));
    }
}

std::string FeedbackHandlers::surveyAnswer(const std::string& subscriber, const Params& params,
                                           const std::string& client) {
    Args args(params);
    const int id = args.number("surveyid");
    const Survey* s = catalogue_->survey(id);
    if (!s)
        fail(kNotFound, "There is no survey " + std::to_string(id) + ".");
    const std::string answer = args.text("answer", 64, Empty::Refused);
    // Compares with the codes that survey() sent, not with their labels.
    const bool known = std::any_of(s->choices.begin(), s->choices.end(),
                                   [&](const auto& c) { return c.first == answer; });
    if (!known)
        fail(kBadParameter,
             "The answer " + quote(answer) + " is not one of the choices of this survey.");
    // Comes before the charge, so that a refusal for lack of room costs no allowance.
    requireRoom(kRowBytes + static_cast<std::int64_t>(answer.size()));
    chargeAnswer(subscriber, client);
    db_.recordSurveyAnswer(subscriber, id, answer);
    ResponseWriter w;
    w.integer(0).string(s->thanks);
    return std::move(w).take();
}

std::string FeedbackHandlers::feedback(const std::string& subscriber, const Params& params,
                                       const std::string& client) {
    Args args(params);
    const int id = args.number("id");
    const FeedbackForm* f = catalogue_->feedback(id);
    if (!f)
        fail(kNotFound, "There is no feedback form " + std::to_string(id) + ".");
    const std::string* text = args.find("feedback");
    if (!text)
        fail(kBadParameter, "The request has no feedback.");
    // Counted in characters, as the form's limits are.
    const auto problem =
        UnicodeText::check(*text, static_cast<std::size_t>(std::max(f->maxLength, 0)), true);
    // Length gets its own message naming the form's limit; any other problem is passed to
    // checkText().
    if (problem == UnicodeText::Problem::TooLong)
        fail(kBadParameter,
             "Please write at most " + std::to_string(f->maxLength) + " characters.");
    if (problem)
        Args::checkText("feedback", *text, static_cast<std::size_t>(f->maxLength), Lines::Many);
    // Counts characters, not bytes: an "é" stored as two bytes of UTF-8 counts once.
    if (static_cast<int>(UnicodeText::characterCount(*text)) < f->minLength)
        fail(kBadParameter,
             "Please write at least " + std::to_string(f->minLength) + " characters.");
    // A second limit, in bytes, that grows with the form: a maxLength of 200 allows 200 times
    // kStoredBytesPerCharacter. The max() keeps a negative maxLength from turning into a huge
    // unsigned number.
    Args::checkBytes("feedback", *text,
                     static_cast<std::size_t>(std::max(f->maxLength, 0)) *
                         kStoredBytesPerCharacter);
    requireRoom(kRowBytes + static_cast<std::int64_t>(text->size()));
    chargeAnswer(subscriber, client);
    // Kept as the user wrote it.
    db_.recordFeedback(subscriber, id, *text);
    ResponseWriter w;
    w.integer(0).string(f->thanks);
    return std::move(w).take();
}
