#pragma once

#include "Result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The one command-line reader of the programs: GNU getopt_long over a table of options, so
/// that the options taken and the options listed in the help are the same list.
namespace CommandLine {

/// One option, "--name" (and "-c" when `shortName` is set), with a value when `value` names
/// one in the help. An option with no name is a heading of the help: its text stands as it is.
struct Option {
    std::string name;
    const char* value = nullptr;
    /// The help text, wrapped to the help's width under the first line's column. An option
    /// with none is listed in a heading's text instead.
    std::string help;
    /// Takes the option (value is nullptr for one without a value); a failure refuses the
    /// command line with its message.
    std::function<Result<void>(const char* value)> take;
    /// The reading ends once this option is taken (--help, --version).
    bool ends = false;
    char shortName = 0;
};

/// A heading of the help, standing between options as it is written.
inline Option heading(std::string text) {
    return Option{"", nullptr, std::move(text), nullptr};
}

struct Parsed {
    /// The first argument that is no option (argc when there is none).
    int operands = 0;
    /// Whether an option that ends the reading was taken.
    bool ended = false;
};

/// Reads argv[1..] in order, calling each option's take. Options come before the operands;
/// without `operands`, an operand is refused as an unknown option. An option is spelt in full,
/// as "--name value" or "--name=value". A failure says why: "unknown option --x",
/// "--port needs a value", or the option's own message.
Result<Parsed> parse(int argc, char** argv, const std::vector<Option>& options,
                     bool operands = false);

/// The options as help lines: the names and values from column 3, the texts from `column`.
std::string help(const std::vector<Option>& options, std::size_t column = 30);

/// A whole decimal number from min to max, nothing else around it.
std::optional<long long> integer(std::string_view text, long long min, long long max);
/// A decimal number with a fraction allowed (strtod's form, no infinity or NaN).
std::optional<double> decimal(std::string_view text);

} // namespace CommandLine
