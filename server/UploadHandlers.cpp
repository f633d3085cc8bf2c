/*
 * Takes in audio from subscribers and makes it into items of their own. Both uploads run the same
 * course: headers, body, room among the stored uploads, the daily charge, decoding, length,
 * storing. A recording is mixed over its theme and stays an upload until likeIt names it, while a
 * cut tone becomes a voice tone within its one request. A refusal throws, so the code after each
 * check relies on what it established.
 */
#include "UploadHandlers.h"

#include "HandlerSupport.h"
#include "ToneSynth.h"

#include "UrlCoding.h"

#include <algorithm>
#include <cctype>
#include <string_view>

using namespace service;

namespace {

// Bidirectional embeddings, overrides and isolates: in a name they reorder what follows them
// (in My Stuff, in a gift's subject line) and can make it read as something else.
bool holdsBidiControl(std::string_view utf8) {
    // A byte search is enough: in valid UTF-8 one character's bytes cannot match from the middle
    // of another.
    for (const std::string_view control :
         {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"})
        if (utf8.find(control) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

Database::UploadQuota UploadHandlers::uploadQuota() const {
    return {options_.maxStoredRecordings, options_.maxStoredUploadBytes};
}

void UploadHandlers::refuseOverQuota(const Database::UploadUsage& held) const {
    const Database::UploadQuota quota = uploadQuota();
    // The count comes first, because with no place left the size of the recording does not matter.
    // Below that count, the bytes must be what did not fit, so the second message needs no test.
    if (held.count >= static_cast<std::int64_t>(quota.maxCount))
        fail(kRefused, "You have " + std::to_string(quota.maxCount) +
                           " recordings stored, the most there may be. Recordings you do "
                           "not keep are removed after a day.");
    fail(kRefused, "Your recordings take " + std::to_string(held.bytes / 1024) +
                       " KiB and there is room for " + std::to_string(quota.maxBytes / 1024) +
                       " KiB: this one does not fit. Recordings you do not keep are "
                       "removed after a day.");
}

// Reserves nothing. Another upload may be stored after this check, so storeUpload is given the
// same quota and has the last word.
void UploadHandlers::requireUploadRoom(const std::string& subscriber, std::size_t bytes) {
    // Checked again when it is stored; this spares the work on one that cannot be.
    if (const auto held = db_.uploadUsage(subscriber); !Database::fits(held, bytes, uploadQuota()))
        refuseOverQuota(held);
}

// what is the singular noun in lower case: "recording" is used as it is inside a sentence and
// becomes "Recordings" at the start of one.
void UploadHandlers::checkBody(const ContentService::Upload& upload, const std::string& what) {
    std::string plural = what + "s";
    plural[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(plural[0])));
    // A body without a content type is let through; the decoder still has to make sense of its
    // bytes.
    if (const auto it = upload.headers.find("content-type"); it != upload.headers.end()) {
        // Drops parameters, so "audio/wav;rate=8000" is compared as "audio/wav". Without a
        // semicolon the whole value is kept.
        const std::string base = it->second.substr(0, it->second.find(';'));
        if (base != "audio/wav" && base != "audio/x-wav" && base != "audio/wave" &&
            base != "audio/vnd.wave")
            fail(kBadUpload, plural + " are uploaded as audio/wav, not " + quote(base) + ".");
    }
    // Tested on bodySize and ahead of the empty check, so an oversized upload is reported as too
    // large whatever body holds.
    if (upload.bodySize > options_.maxUploadBytes)
        fail(kBadUpload, "The " + what + " is too large (" +
                             std::to_string(upload.bodySize / 1024) + " KiB; at most " +
                             std::to_string(options_.maxUploadBytes / 1024) + " KiB).");
    if (upload.body.empty())
        fail(kBadUpload, "The " + what + " is empty.");
}

std::string UploadHandlers::toneName(std::string name) {
    // Trimming comes before the checks, so outer spaces do not count towards the length and a name
    // of spaces alone is refused as missing.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    if (name.empty())
        fail(kBadParameter, "Please give your tone a name.");
    Args::checkText("name", name, kToneNameLength, Lines::One);
    // The stream's separator: said in words, since a message cannot hold it either.
    if (name.find('|') != std::string::npos)
        fail(kBadParameter, "A name cannot hold a vertical bar.");
    if (holdsBidiControl(name))
        fail(kBadParameter, "A name cannot hold characters that change the direction of the text "
                            "around them.");
    return name;
}

std::string UploadHandlers::upload(const ContentService::Upload& upload) {
    // Gives nullptr for a header that was not sent, which keeps it apart from one sent empty. The
    // lookup uses the name exactly as written here, in lower case.
    auto header = [&](const char* name) -> const std::string* {
        auto it = upload.headers.find(name);
        return it == upload.headers.end() ? nullptr : &it->second;
    };
    Params params;
    // The id travels as a header here; it is put into Params because requireSubscriber reads it
    // from there. A missing header leaves params empty for that call to judge.
    if (const std::string* s = header("subscriberid"))
        params.emplace("subscriberid", *s);
    const std::string subscriber = requireSubscriber(params);
    // Must stay ahead of the parsing below, which dereferences these headers without asking again.
    for (const char* name : {"seq", "total-chunks", "themeid"}) {
        if (!header(name))
            fail(kBadParameter, std::string("The upload has no ") + name + " header.");
    }
    if (Args::parse("Seq", *header("seq")) != 1 ||
        Args::parse("total-chunks", *header("total-chunks")) != 1)
        fail(kBadUpload, "Uploads must come in one piece (Seq 1 of total-chunks 1).");
    const int theme = Args::parse("themeid", *header("themeid"));
    const Tone* t = catalogue_->tone(theme);
    if (!t)
        fail(kNotFound, "There is no theme " + std::to_string(theme) + " to record over.");
    checkBody(upload, "recording");
    // The tone is not made yet: the recording alone is what is sure to be stored.
    requireUploadRoom(subscriber, upload.body.size());
    // Charged before the decoding, so a body that proves unreadable or too long still counts
    // towards the day, while one refused by the checks above costs nothing.
    chargeUpload(subscriber, upload.bodySize);
    const auto voice = ToneSynth::decodeWav(upload.body);
    if (!voice)
        fail(kBadUpload, voice.error());
    if (voice->samples.empty())
        fail(kBadUpload, "The recording holds no sound.");
    // The theme says how long a recording over it may be (its recording limits, request
    // 134); a longer one would be stored and mixed for nothing the client asked for.
    const auto lengthMs =
        static_cast<std::int64_t>(voice->samples.size()) * 1000 / std::max(voice->sampleRate, 1);
    // At 8000 samples a second, 84,000 samples are 10,500 ms; with a maxRecordTime of 10,000 and a
    // slack of 500 that still passes, as only more is refused. A maxRecordTime of 0 sets no limit.
    // The rate is taken as at least 1 to avoid a division by zero.
    if (t->maxRecordTime > 0 && lengthMs > t->maxRecordTime + options_.recordingSlack.count())
        fail(kBadUpload, "The recording is " + std::to_string(lengthMs / 1000) +
                             " seconds long; over this theme it may be at most " +
                             std::to_string(t->maxRecordTime / 1000) + " seconds.");
    const std::string tone =
        ToneSynth::encodeWav(ToneSynth::mixOver(*voice, Catalogue::melody(*t)));
    // Now the tone exists, so both files and the overhead of a row are reckoned, unlike in the
    // check before decoding.
    requireRoom(kRowBytes + static_cast<std::int64_t>(upload.body.size() + tone.size()));
    const auto stored = db_.storeUpload(subscriber, theme, upload.body, tone, uploadQuota());
    // No result means the quota was not met at the moment of storing; the usage is read afresh so
    // that the message gives current numbers.
    if (!stored)
        refuseOverQuota(db_.uploadUsage(subscriber));
    ResponseWriter w;
    // The order of the fields is the reply's format. likeIt asks for both keys, so the client
    // needs them to keep the recording.
    w.integer(0)
        .string("Recording received")
        .string(stored->voiceKey)
        .string(stored->tempKey)
        .data(tone);
    return std::move(w).take();
}

std::string UploadHandlers::likeIt(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int theme = itemId(args, "imageid");
    const std::string tempKey = args.text("tempfilekey", 64, Empty::Refused);
    const std::string voiceKey = args.text("voicefilekey", 64, Empty::Refused);
    // An empty name is allowed at this point so that it gets the same message as one made of
    // spaces, after the trimming.
    std::string name = args.text("imagename", kToneNameLength, Empty::Allowed);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    if (name.empty())
        fail(kBadParameter, "Please give your voice tone a name.");
    if (name.find('|') != std::string::npos)
        fail(kBadParameter, "A name cannot hold the character |.");
    // Both keys and the subscriber go into the lookup; one key alone is not enough to keep a
    // recording.
    const auto upload = db_.findUpload(subscriber, {.voiceKey = voiceKey, .tempKey = tempKey});
    if (!upload)
        fail(kNotFound, "The recording was not found. Please record it again.");
    if (upload->themeId != theme)
        fail(kBadParameter, "The recording was made over another theme.");
    // Only rows and the name are reckoned, since upload already accounted for the audio.
    requireRoom(kRowBytes * 2 + static_cast<std::int64_t>(name.size()));
    const Database::VoiceTone v = db_.saveVoiceTone(subscriber, *upload, name);
    ResponseWriter w;
    w.integer(0).string(std::to_string(v.id));
    return std::move(w).take();
}

void UploadHandlers::chargeUpload(const std::string& subscriber, std::size_t bytes) {
    // One copy serves both the charge and the messages, so a reload in between cannot make a
    // message name another limit than the one applied.
    const UsageLimits limits = limiter_.limits();
    const auto refused =
        db_.chargeQuotas({{"uploads", subscriber, 1, limits.uploadsPerDay, kDay},
                          {"upload-bytes", subscriber, static_cast<std::int64_t>(bytes),
                           limits.uploadBytesPerDay, kDay}},
                         wallClockSeconds());
    if (!refused)
        return;
    if (refused->charge == 0)
        failLimit("You may upload " + std::to_string(limits.uploadsPerDay) + " recordings a day.",
                  refused->retryAfter);
    failLimit("You may upload " + std::to_string(limits.uploadBytesPerDay / (1024 * 1024)) +
                  " MiB of recordings a day.",
              refused->retryAfter);
}

std::string UploadHandlers::toneUpload(const ContentService::Upload& upload) {
    auto header = [&](const char* name) -> const std::string* {
        auto it = upload.headers.find(name);
        return it == upload.headers.end() ? nullptr : &it->second;
    };
    Params params;
    if (const std::string* s = header("subscriberid"))
        params.emplace("subscriberid", *s);
    const std::string subscriber = requireSubscriber(params);
    // Same duty as in upload, with a name in place of a theme: the headers are dereferenced
    // further down.
    for (const char* name : {"seq", "total-chunks", "tonename"}) {
        if (!header(name))
            fail(kBadParameter, std::string("The upload has no ") + name + " header.");
    }
    if (Args::parse("Seq", *header("seq")) != 1 ||
        Args::parse("total-chunks", *header("total-chunks")) != 1)
        fail(kBadUpload, "Uploads must come in one piece (Seq 1 of total-chunks 1).");
    // The client sends the name percent-encoded, so that any name fits on one header line.
    const std::string name = toneName(percentDecode(*header("tonename")));
    checkBody(upload, "tone");
    requireUploadRoom(subscriber, upload.body.size());
    // As with recordings, the charge precedes the decoding and is measured on the body as sent,
    // not on the tone encoded from it.
    chargeUpload(subscriber, upload.bodySize);
    const auto pcm = ToneSynth::decodeWav(upload.body);
    if (!pcm) {
        // The decoder speaks of recordings; this is a tone.
        std::string why = pcm.error();
        // rfind from position 0 tests only the start of the text. The 13 is the length of "The
        // recording", so "The recording is" turns into "The tone is"; messages that open otherwise
        // stay as they are.
        if (why.rfind("The recording", 0) == 0)
            why.replace(0, 13, "The tone");
        fail(kBadUpload, why);
    }
    if (pcm->samples.empty())
        fail(kBadUpload, "The tone holds no sound.");
    const auto lengthMs =
        static_cast<std::int64_t>(pcm->samples.size()) * 1000 / std::max(pcm->sampleRate, 1);
    const std::int64_t maxMs = options_.maxToneLength.count();
    if (lengthMs > maxMs) {
        // Tenths, rounded up, so that a tone just over the limit never reads as at it.
        const std::int64_t tenths = (lengthMs + 99) / 100;
        // 30,010 ms gives (30010 + 99) / 100 = 301 tenths, shown as "30.1".
        fail(kBadUpload, "The tone is " + std::to_string(tenths / 10) + "." +
                             std::to_string(tenths % 10) + " seconds long; a tone may be at most " +
                             std::to_string(maxMs / 1000) +
                             " seconds. Please choose a shorter part.");
    }
    // Kept as plain 16-bit PCM of its own rate, whatever chunks and sample format it came with,
    // so that what is played and sent is a file every phone reads.
    const std::string tone = ToneSynth::encodeWav(*pcm);
    // Three rows at once, where a recording asks for one in upload and two more in likeIt.
    requireRoom(kRowBytes * 3 + static_cast<std::int64_t>(tone.size() + name.size()));
    // There is no separate recording to keep, so that part is empty and the theme is kNoTheme. The
    // quota is judged again on the encoded tone, whose size may differ from the body's.
    const auto stored = db_.storeUpload(subscriber, kNoTheme, std::string(), tone, uploadQuota());
    if (!stored)
        refuseOverQuota(db_.uploadUsage(subscriber));
    // The upload just stored is named straight away, so the reply carries the id of the voice
    // tone, as likeIt's does, and no keys.
    const Database::VoiceTone v = db_.saveVoiceTone(subscriber, *stored, name);
    ResponseWriter w;
    w.integer(0).string(std::to_string(v.id));
    return std::move(w).take();
}
