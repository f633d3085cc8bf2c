/*
 * Builds getopt_long's tables from the option list and turns its codes back into entries of that
 * list, whose take functions do the actual work; the help text is laid out from the same list.
 * getopt_long keeps its position in globals, so parse resets them first and two readings must not
 * overlap. Options act as they are met, so those before a failing one have already taken effect.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace CommandLine {

Result<Parsed> parse(int argc, char** argv, const std::vector<Option>& options, bool operands) {
    // Each option's index, offset past the bytes, comes back as getopt_long's value.
    constexpr int kBase = 256;
    std::vector<option> table;
    std::string shortOptions = "+:"; // stop at the first operand; ':' tells a missing value
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Option& o = options[i];
        if (o.name.empty())
            continue;
        const int hasValue = o.value ? required_argument : no_argument;
        // Skips the two dashes a name has to begin with, and points into options, which must stay
        // unchanged during the reading. The option at index 2 comes back as 258, clear of any
        // short option's character.
        table.push_back({o.name.c_str() + 2, hasValue, nullptr, kBase + static_cast<int>(i)});
        if (o.shortName) {
            shortOptions += o.shortName;
            if (o.value)
                shortOptions += ':';
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});

    auto find = [&](int code) -> const Option* {
        if (code >= kBase)
            return &options[static_cast<std::size_t>(code - kBase)];
        for (const Option& o : options)
            if (!o.name.empty() && o.shortName == code)
                return &o;
        return nullptr;
    };

    opterr = 0;
    optind = 0; // glibc: a full new start, for a second reading in one process
    Parsed parsed;
    for (;;) {
        // The word about to be read, noted before getopt_long moves optind on, so that messages
        // can quote it as typed.
        const int at = optind == 0 ? 1 : optind;
        const std::string_view given = at < argc ? argv[at] : "";
        const int code = getopt_long(argc, argv, shortOptions.c_str(), table.data(), nullptr);
        if (code == -1)
            break;
        if (code == '?')
            return fail("unknown option " + std::string(given));
        // For a missing value the code is ':' and optopt holds the option's own code, long or
        // short.
        const Option* o = find(code == ':' ? optopt : code);
        if (!o)
            return fail("unknown option " + std::string(given));
        // getopt_long takes an unambiguous abbreviation too; the programs never did.
        if (given.starts_with("--") && given != o->name && !given.starts_with(o->name + "="))
            return fail("unknown option " + std::string(given));
        if (code == ':')
            return fail(o->name + " needs a value");
        if (Result<void> taken = o->take(o->value ? optarg : nullptr); !taken)
            return Error{taken.error()};
        // Whatever follows stays unread, even an unknown option.
        if (o->ends) {
            parsed.ended = true;
            break;
        }
    }
    parsed.operands = optind;
    if (!parsed.ended && !operands && optind < argc)
        return fail("unknown option " + std::string(argv[optind]));
    return parsed;
}

std::string help(const std::vector<Option>& options, std::size_t column) {
    constexpr std::size_t kWidth = 96;
    std::string out;
    for (const Option& o : options) {
        if (o.name.empty()) {
            out += o.help;
            continue;
        }
        if (o.help.empty())
            continue; // listed under a heading of its own
        std::string line = "  ";
        if (o.shortName)
            line += std::string("-") + o.shortName + ", ";
        line += o.name;
        if (o.value)
            line += std::string(" ") + o.value;
        // Keeps at least two spaces before the text: with column 30, a line of 28 characters is
        // padded to 30, while one of 29 gets two spaces and its text starts late.
        line += line.size() + 1 < column ? std::string(column - line.size(), ' ') : "  ";
        // Wrapped to the width, a word never split.
        const std::string indent(column, ' ');
        bool lineHasWord = false;
        std::size_t from = 0;
        while (from <= o.help.size()) {
            const std::size_t stop = o.help.find_first_of(" \n", from);
            const std::size_t end = stop == std::string::npos ? o.help.size() : stop;
            const std::string word = o.help.substr(from, end - from);
            if (word.empty() && stop != std::string::npos) {
                from = end + 1;
                continue;
            }
            // Only a line that already has a word is broken, so a word wider than the limit
            // overruns its line instead of leaving an empty one.
            if (lineHasWord && line.size() + 1 + word.size() > kWidth) {
                out += line + "\n";
                line = indent;
                lineHasWord = false;
            }
            if (lineHasWord)
                line += ' ';
            line += word;
            lineHasWord = true;
            if (stop == std::string::npos) {
                out += line + "\n";
                break;
            }
            from = end + 1;
        }
    }
    return out;
}

std::optional<long long> integer(std::string_view text, long long min, long long max) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars skips no blanks and takes no plus sign. Stopping before the end refuses "12x",
    // and a number too large for long long comes back as an error code.
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> decimal(std::string_view text) {
    const std::string copy(text); // strtod needs the terminating NUL
    char* end = nullptr;
    // strtod sets errno for a number out of range, such as 1e400, but never clears it; an old
    // value would refuse a good number.
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace CommandLine
