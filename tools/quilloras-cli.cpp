// quilloras-cli: the protocol inspector. Reads reply streams, builds replies and request URLs,
// and runs single exchanges with a content server, printing one JSON object on standard
// output. Diagnostics go to standard error.
//
//   quilloras-cli [--verbose] [--settings FILE] [--documents DIR] [--temp DIR] COMMAND ARGS...
//
// Standard error gets one line per exchange and any error; --verbose adds the field-by-field
// trace of every reply read.
//
// Exit status: 0 whenever a result was printed (an error reply is a result), 2 on a usage
// error or an unreadable file.

#include "ReplyJson.h"

#include "CommunicationManager.h"
#include "Properties.h"
#include "Request.h"
#include "Response.h"
#include "ResponseParser.h"

#include "Directories.h"
#include "Files.h"
#include "Log.h"
#include "PropertyList.h"

#include "QuillorasVersion.h"

#include "CommandLine.h"
#include "Result.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns one command line into one JSON object. main hands the arguments to run, which applies the
// options and passes the remaining words to runRead, runParse, runUrl or, for any other command,
// runOperation. The last two look their command up in static tables whose rows pair an Arity with
// a lambda; the count is checked before the lambda runs, because the lambdas index their arguments
// without testing. Each command returns its result as a string that main writes, and bad input
// travels up as a UsageError. Options must take effect before a command starts, since the log,
// settings and directories they change lie outside the command functions.
constexpr const char* kUsage =
    "usage: quilloras-cli [--verbose] [--settings FILE] [--documents DIR] [--temp DIR] COMMAND "
    "ARGS...\n"
    "       quilloras-cli --help | --version\n";

// Printed after the option list. That list is generated from cliOptions, so a new option shows up
// by itself, while a new command word in run() has to be added here by hand.
constexpr const char* kCommands =
    "  read FILE OP...        OP: string | integer | bool | data | bytes:N\n"
    "  parse CLASS FILE       CLASS: a reply class\n"
    "  url KIND ARGS...       KIND: a request builder operation\n"
    "  OPERATION ARGS...      an exchange of the communication manager\n";

/// A usage error or an unreadable file: reported on one line, exit status 2.
struct UsageError {
    // Text without the program name, which main puts in front. The value "help" has a meaning of
    // its own: run throws it to make main print the usage text and exit with 0.
    std::string message;
};

using Args = std::vector<std::string>;

// Accepts the whole text or nothing. from_chars takes no leading blank and no plus sign, so "-5"
// gives -5, while "", "+5", "12a" and "2147483648" (one past the 32-bit maximum) throw. The
// parameter what names the argument in the message.
std::int32_t toInt32(const std::string& text, const char* what) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // For "12a" ec reports success, because 12 was read; only ptr, left pointing at the "a", shows
    // that something remained.
    if (text.empty() || ec != std::errc() || ptr != end)
        throw UsageError{std::string(what) + " must be a 32-bit decimal integer, not '" + text +
                         "'"};
    return value;
}

/// A yes/no argument, spelled as the request carries it, so a URL shows the text given.
bool toFlag(const std::string& text, const char* what, const char* yes = "1",
            const char* no = "0") {
    // The match is exact, so with the default spellings "true" or "01" is refused rather than
    // taken as a yes.
    if (text == yes)
        return true;
    if (text == no)
        return false;
    throw UsageError{std::string(what) + " must be " + yes + " or " + no + ", not '" + text + "'"};
}

// Used inside the argument list of a request call, so a text other than 1 or 0 throws before that
// call is made.
Saving savingArg(const std::string& text) {
    return toFlag(text, "saving") ? Saving::Yes : Saving::No;
}

Wishlist wishlistArg(const std::string& text) {
    return toFlag(text, "isWishlist") ? Wishlist::Yes : Wishlist::No;
}

// 1 selects Add and 0 selects Remove; there is no spelling for leaving the favourite unchanged.
FavoriteEdit favoriteArg(const std::string& text) {
    return toFlag(text, "favorite") ? FavoriteEdit::Add : FavoriteEdit::Remove;
}

// Turns a failed read into a UsageError, so callers can use the returned bytes without a check.
// The bytes are moved out of the Result to avoid copying the whole file.
std::string readFileOrFail(const std::string& path) {
    Result<std::string> bytes = Files::readAll(path);
    if (!bytes)
        throw UsageError{"cannot read " + path};
    return std::move(*bytes);
}

/// The operation name as given, or its first keyword when given as a full selector
/// ("subMenuRequest:startIndex:" names subMenuRequest).
std::string firstKeyword(const std::string& name) {
    // Without a colon find gives npos and substr keeps the whole name, so both spellings work.
    // Whatever follows the first colon is dropped and never compared with a table.
    return name.substr(0, name.find(':'));
}

// ---- read -----------------------------------------------------------------------------------

std::string runRead(const Args& args) {
    // One parser serves all operations, so each read starts where the one before it stopped, and
    // the order of the arguments matters. A bad operation throws and drops the values already
    // read, as nothing is printed until the list is complete.
    if (args.empty())
        throw UsageError{"read needs a FILE and operations"};
    ResponseParser parser(readFileOrFail(args[0]));
    std::string results;
    // Argument 0 is the file, so operations start at 1. With none given the loop does not run and
    // results is an empty list.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& op = args[i];
        std::string value;
        if (op == "string") {
            // In every branch value ends up as finished JSON: strings are quoted and escaped,
            // while numbers and booleans can stand bare.
            value = ReplyJson::text(parser.nextString());
        } else if (op == "integer") {
            value = std::to_string(parser.nextInteger());
        } else if (op == "bool") {
            value = parser.nextBool() ? "true" : "false";
        } else if (op == "data") {
            value = ReplyJson::optionalBlock(parser.nextData());
        } else if (op.rfind("bytes:", 0) == 0) {
            // substr(6) drops the six characters of "bytes:", so "bytes:16" asks for 16 bytes. A
            // bare "bytes:" leaves an empty text, which toInt32 refuses.
            value = ReplyJson::block(parser.nextBytes(toInt32(op.substr(6), "bytes:N")));
        } else {
            throw UsageError{"unknown read operation '" + op +
                             "' (string, integer, bool, data, bytes:N)"};
        }
        if (!results.empty())
            results += ", ";
        results += value;
    }
    // pos is taken after the last operation, so next to length it shows how far into the data the
    // reads went.
    return "{\"results\": [" + results + "], \"pos\": " + std::to_string(parser.pos()) +
           ", \"length\": " + std::to_string(parser.dataLength()) + "}";
}

// ---- parse ----------------------------------------------------------------------------------

std::string runParse(const Args& args) {
    if (args.size() != 2)
        throw UsageError{"parse needs CLASS FILE"};
    // The file is read before the class name is looked up, so when both are wrong it is the file
    // that gets reported.
    std::string bytes = readFileOrFail(args[1]);
    // The bytes are given away here, so nothing below may read them. An unknown class gives null.
    std::unique_ptr<Response> reply = makeReply(args[0], std::move(bytes));
    if (!reply) {
        std::string known;
        // The names come from the same table makeReply searches, so the message cannot fall behind
        // it.
        for (std::string_view name : ReplyJson::replyClassNames())
            known += (known.empty() ? "" : ", ") + std::string(name);
        throw UsageError{"unknown reply class '" + args[0] + "' (" + known + ")"};
    }
    // makeReply only constructs the object, so parse has to run before replyToJson reads the
    // fields.
    reply->parse();
    return replyToJson(*reply);
}

// ---- url ------------------------------------------------------------------------------------

/// How many arguments an operation takes: `arity`, and up to `optional` more at the end.
struct Arity {
    // Implicit, so a table row gives a plain count for an operation without optional ones.
    Arity(std::size_t n, std::size_t optionalCount = 0) : arity(n), optional(optionalCount) {}

    // Required arguments. A row's lambda may index a[0] to a[arity - 1] without a check.
    std::size_t arity;
    // Further trailing arguments that may be missing; a lambda has to reach them through
    // optionalArg.
    std::size_t optional;

    // Both ends are inclusive: {5, 1} accepts 5 or 6 arguments, and a plain 2 accepts only 2.
    bool accepts(std::size_t n) const { return n >= arity && n <= arity + optional; }
    std::string describe() const {
        // {5, 1} reads as "5 to 6", a plain 2 as "2".
        return std::to_string(arity) + (optional ? " to " + std::to_string(arity + optional) : "");
    }
};

/// The argument at i, or absent when the caller left the optional one out.
std::optional<std::string> optionalArg(const Args& a, std::size_t i) {
    // Absent and empty are different: an empty string given on the command line still counts as a
    // value.
    return i < a.size() ? std::optional<std::string>(a[i]) : std::nullopt;
}

/// IMAGEID FROM TO MESSAGE FORDOWNLOAD [RENDERTEXT]
GiftRequest giftArgs(const Args& a) {
    // Indexes 0 to 4 directly, so the list must already have passed the {5, 1} arity test. Both
    // tables use this function, so a gift takes the same arguments for a URL as for an exchange.
    // FORDOWNLOAD is spelled true or false, unlike the 1 or 0 of the other flags.
    return {.imageId = a[0],
            .from = a[1],
            .to = a[2],
            .message = a[3],
            .forDownload = toFlag(a[4], "forDownload", "true", "false"),
            .renderText = optionalArg(a, 5)};
}

// One row of the url table: the argument count, which runUrl tests first, and the function that
// makes the URL text from the arguments.
struct UrlKind {
    Arity arity;
    std::function<std::string(const Request&, const Args&)> build;
};

// Built on the first call and kept, so the reference and iterators into it stay valid afterwards.
// Keys must be bare first keywords, as firstKeyword yields them; a key containing a colon could
// never be found.
const std::map<std::string, UrlKind>& urlKinds() {
    static const std::map<std::string, UrlKind> kinds = {
        {"initializeRequest",
         {0, [](const Request& r, const Args&) { return r.initializeRequest(); }}},
        {"startupRequest", {0, [](const Request& r, const Args&) { return r.startupRequest(); }}},
        {"subMenuRequest",
         {2, [](const Request& r,
                const Args& a) { return r.subMenuRequest(a[0], toInt32(a[1], "startIndex")); }}},
        {"imageRequestWithImageId",
         {4,
          [](const Request& r, const Args& a) {
              return r.imageRequestWithImageId(a[0], a[1], a[2], savingArg(a[3]));
          }}},
        {"toneRequestWithImageId",
         {4,
          [](const Request& r, const Args& a) {
              // For tones saving is passed on as a full 32-bit integer, whereas the image row
              // narrows it to 1 or 0.
              return r.toneRequestWithImageId(a[0], toInt32(a[1], "parentId"), a[2],
                                              toInt32(a[3], "saving"));
          }}},
        {"toneInfoRequestWithImageId",
         {1, [](const Request& r, const Args& a) { return r.toneInfoRequestWithImageId(a[0]); }}},
        {"favoriteRequestWithRefId",
         {2, [](const Request& r,
                const Args& a) { return r.favoriteRequestWithRefId(a[0], wishlistArg(a[1])); }}},
        {"surveyRequestWithSurveytId",
         {1, [](const Request& r, const Args& a) { return r.surveyRequestWithSurveytId(a[0]); }}},
        {"submitSurveyRequestWithSurveyId",
         {2, [](const Request& r,
                const Args& a) { return r.submitSurveyRequestWithSurveyId(a[0], a[1]); }}},
        {"submitFeedbackRequestWithFeedbackId",
         {2, [](const Request& r,
                const Args& a) { return r.submitFeedbackRequestWithFeedbackId(a[0], a[1]); }}},
        {"getDebitRequestWithType",
         {5,
          [](const Request& r, const Args& a) {
              return r.getDebitRequestWithType(a[0], a[1], a[2], a[3], a[4]);
          }}},
        {"giftRequestWithImageId",
         {{5, 1},
          [](const Request& r, const Args& a) { return r.giftRequestWithImageId(giftArgs(a)); }}},
        {"doLikeItRequestWithImageId",
         {4, [](const Request& r,
                const Args& a) { return r.doLikeItRequestWithImageId(a[0], a[1], a[2], a[3]); }}},
    };
    return kinds;
}

std::string runUrl(const Args& args) {
    if (args.empty())
        throw UsageError{"url needs a request kind"};
    // The lookup uses the first keyword, but the message for an unknown kind quotes the argument
    // as typed.
    auto it = urlKinds().find(firstKeyword(args[0]));
    if (it == urlKinds().end())
        throw UsageError{"unknown request kind '" + args[0] + "'"};
    // args is not empty at this point, so begin() + 1 is valid. With only the kind given rest is
    // empty, which suits the rows of arity 0.
    const Args rest(args.begin() + 1, args.end());
    if (!it->second.arity.accepts(rest.size()))
        throw UsageError{it->first + " takes " + it->second.arity.describe() + " arguments"};
    // The URL carries the stored subscriber id, as the app's would.
    Properties::sharedInstance().loadSubscriberId();
    return "{\"url\": " + ReplyJson::text(it->second.build(Request(), rest)) + "}";
}

// ---- exchanges ------------------------------------------------------------------------------

struct Operation {
    // Like UrlKind, except that run carries out the exchange and hands over ownership of the
    // reply. The concrete class is hidden behind Response; replyToJson finds it again at run time.
    Arity arity;
    std::function<std::unique_ptr<Response>(const Args&)> run;
};

// Rows are shaped as in urlKinds(), but the tables are separate and a name may differ: the survey
// row is surveyRequestWithSurveyId here and surveyRequestWithSurveytId there. Some rows make a
// start-up request first, when the request id they depend on is not known yet.
const std::map<std::string, Operation>& operations() {
    namespace CM = CommunicationManager;
    static const std::map<std::string, Operation> ops = {
        {"connect", {0, [](const Args&) -> std::unique_ptr<Response> { return CM::connect(); }}},
        {"initialRequest",
         {0, [](const Args&) -> std::unique_ptr<Response> { return CM::initialRequest(); }}},
        {"startupRequest",
         {0, [](const Args&) -> std::unique_ptr<Response> { return CM::startupRequest(); }}},
        {"subMenuRequest",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              // Both arguments are integers here, while the url row of the same name passes the
              // first one on as text.
              return CM::subMenuRequest(toInt32(a[0], "categoryId"), toInt32(a[1], "startIndex"));
          }}},
        {"favoriteRequestWithRefId",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::favoriteRequestWithRefId(a[0], wishlistArg(a[1]));
          }}},
        {"searchRequestWithText",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              // Like the favourite edit: the request id is learnt at start-up.
              if (!CM::searchRequestId())
                  CM::startupRequest();
              // startIndex is converted only now, so a bad number is reported after any start-up
              // request has been made. The start-up reply is dropped; only the search reply is
              // returned.
              return CM::searchRequestWithText(a[0], toInt32(a[1], "startIndex"));
          }}},
        {"favoriteEditRequestWithImageId",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              // The request id is the server's to announce: learnt at start-up, as in the app.
              if (!CM::favoriteEditRequestId())
                  CM::startupRequest();
              // The id is not handed over as an argument. The start-up call is made for its effect
              // on CommunicationManager, not for its reply.
              return CM::favoriteEditRequestWithImageId(a[0], favoriteArg(a[1]));
          }}},
        {"favoritePicturesRequestWithRefId",
         {1,
          [](const Args& a) -> std::unique_ptr<Response> {
              // The id is tested first, so that a known one costs no additional exchange.
              if (!CM::favoritePicturesRequestId())
                  CM::startupRequest();
              return CM::favoritePicturesRequestWithRefId(a[0]);
          }}},
        {"toneRequestWithImageId",
         {4,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::toneRequestWithImageId(a[0], toInt32(a[1], "parentId"), a[2],
                                                toInt32(a[3], "saving"));
          }}},
        {"imageRequestWithImageId",
         {4,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::imageRequestWithImageId(a[0], a[1], a[2], savingArg(a[3]));
          }}},
        {"toneInfoRequestWithImageId",
         {1,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::toneInfoRequestWithImageId(a[0]);
          }}},
        {"surveyRequestWithSurveyId",
         {1,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::surveyRequestWithSurveyId(a[0]);
          }}},
        {"submitSurveyRequestWithSurveyId",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::submitSurveyRequestWithSurveyId(a[0], a[1]);
          }}},
        {"submitFeedbackRequestWithFeedbackId",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::submitFeedbackRequestWithFeedbackId(a[0], a[1]);
          }}},
        {"submitDebitRequestWithType",
         {5,
          [](const Args& a) -> std::unique_ptr<Response> {
              // The url table lists its debit row as getDebitRequestWithType; both rows pass five
              // texts through unchanged and in the order given.
              return CM::submitDebitRequestWithType(a[0], a[1], a[2], a[3], a[4]);
          }}},
        {"giftRequestWithImageId",
         {{5, 1},
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::giftRequestWithImageId(giftArgs(a));
          }}},
        {"doLikeItRequestWithImageId",
         {4,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::doLikeItRequestWithImageId(a[0], a[1], a[2], a[3]);
          }}},
        {"sendUploadRequestWithThemeId",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              return CM::sendUploadRequestWithThemeId(a[0], a[1]);
          }}},
        {"toneUploadRequestWithFile",
         {2,
          [](const Args& a) -> std::unique_ptr<Response> {
              // An announced extension: its request id is learnt at start-up, as in the app.
              if (!CM::toneUploadRequestId())
                  CM::startupRequest();
              return CM::toneUploadRequestWithFile(a[0], a[1]);
          }}},
    };
    return ops;
}

// Takes every word run() does not handle itself, so a mistyped read, parse or url is reported from
// here as an unknown command. The arity test has to stay ahead of the call to run, which indexes
// the arguments directly.
std::string runOperation(const std::string& name, const Args& args) {
    auto it = operations().find(firstKeyword(name));
    if (it == operations().end())
        throw UsageError{"unknown command '" + name + "'"};
    if (!it->second.arity.accepts(args.size()))
        throw UsageError{it->first + " takes " + it->second.arity.describe() + " arguments"};
    // An exchange after start-up carries the stored subscriber id, as in the app; connect
    // loads the state files itself.
    if (it->first != "connect") {
        Properties::sharedInstance().loadSubscriberId();
        Properties::sharedInstance().loadEmailAddress();
    }
    std::unique_ptr<Response> reply = it->second.run(args);
    // An error reply takes the same path as any other; its code and message are fields of the
    // object.
    return replyToJson(*reply);
}

// ---- main -----------------------------------------------------------------------------------

/// The options before the command; --help ends their reading.
std::vector<CommandLine::Option> cliOptions(bool& help,
                                            std::optional<std::filesystem::path>& documents,
                                            std::optional<std::filesystem::path>& temporary) {
    // Makes a handler that stores its value in the given optional. [&field] refers to the caller's
    // variable and not to the parameter, so the handler stays usable after path returns, but only
    // as long as that variable lives.
    auto path = [](std::optional<std::filesystem::path>& field) {
        return [&field](const char* v) -> Result<void> {
            field = v;
            return {};
        };
    };
    return {
        {"--help", nullptr, "this text",
         [&help](const char*) -> Result<void> {
             help = true;
             return {};
         },
         true},
        {"--verbose", nullptr, "also trace every field read to standard error",
         [](const char*) -> Result<void> {
             // Takes effect while the options are being read, so the log is on before the command
             // starts.
             Log::setEnabled(true);
             return {};
         }},
        {"--settings", "FILE", "the settings property list instead of the shipped one",
         [](const char* value) -> Result<void> {
             // Reading the file on its own first means that a failure to read it is reported with
             // that error, not as a badly formed property list.
             if (auto readable = Files::readAll(value, Properties::kMaxSettingsBytes); !readable)
                 return fail(readable.error());
             const Result<PlistValue> plist =
                 PropertyList::readFile(value, Properties::kMaxSettingsBytes);
             // Stays empty when the list was read but its root is not a dictionary. The message
             // then stands alone; otherwise the reader's error follows after a colon.
             const std::string error = plist ? "" : plist.error();
             if (!plist || !plist->asDictionary())
                 return fail(std::string(value) + " is not a property list holding a dictionary" +
                             (error.empty() ? "" : ": " + error));
             // Reached only with a file that holds a dictionary, so a refused file leaves the path
             // in use as it was.
             Properties::setPropertiesFilePath(std::filesystem::path(value));
             return {};
         }},
        {"--documents", "DIR", "the documents directory instead of the user's", path(documents)},
        {"--temp", "DIR", "the temporary directory instead of a private one", path(temporary)},
    };
}

std::string usage() {
    // cliOptions needs variables to bind its handlers to, even though only the help text is wanted
    // here.
    bool help = false;
    std::optional<std::filesystem::path> documents, temporary;
    return kUsage + CommandLine::help(cliOptions(help, documents, temporary), 25) + kCommands;
}

std::string run(int argc, char** argv) {
    bool help = false;
    std::optional<std::filesystem::path> documents, temporary;
    // Parsing runs the handlers, which write to the locals above. Those locals therefore have to
    // be declared first and outlive the option list.
    const Result<CommandLine::Parsed> parsed =
        CommandLine::parse(argc, argv, cliOptions(help, documents, temporary), true);
    if (!parsed)
        throw UsageError{parsed.error()};
    // Thrown instead of returned, so the usage text is not taken for a JSON result. Testing it
    // before the operands lets --help work without a command.
    if (help)
        throw UsageError{"help"};
    // Has to come before the dispatch below, so that a command finds the directories already
    // redirected. When only one option was given, the other is passed as an empty optional.
    if (documents || temporary)
        Directories::redirect(documents, temporary);
    const Args args(argv + 1, argv + argc);
    // operands counts in argv, where entry 0 is the program, while args starts at argv[1]. For
    // "quilloras-cli --verbose read f string" operands is 2, i is 1 and args[1] is "read". Without
    // a command i reaches args.size() and the next test throws.
    const std::size_t i = static_cast<std::size_t>(parsed->operands - 1);
    if (i >= args.size())
        throw UsageError{"no command given"};

    const std::string command = args[i];
    const Args rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    if (command == "read")
        return runRead(rest);
    if (command == "parse")
        return runParse(rest);
    if (command == "url")
        return runUrl(rest);
    return runOperation(command, rest);
}

} // namespace

int main(int argc, char** argv) {
    // Answered here only as the sole argument; next to others it is left to the option parser.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("quilloras-cli " QUILLORAS_VERSION);
        return 0;
    }
    try {
        // The whole object is built before the first byte is written, so a command that throws
        // prints no partial result.
        std::string json = run(argc, argv);
        std::fwrite(json.data(), 1, json.size(), stdout);
        std::fputc('\n', stdout);
        // Output is buffered, so a full disk or a closed pipe may show up only at the flush;
        // status 1 then tells the caller that the result did not get through.
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const UsageError& e) {
        // Help was asked for and is no error, so it goes to standard output with status 0.
        if (e.message == "help") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "quilloras-cli: %s\n", e.message.c_str());
        return 2;
    } catch (const std::exception& e) {
        // UsageError does not derive from std::exception, which is why it has its own handler.
        // Other exceptions end here with status 1, which keeps them apart from usage errors.
        std::fprintf(stderr, "quilloras-cli: %s\n", e.what());
        return 1;
    }
}
