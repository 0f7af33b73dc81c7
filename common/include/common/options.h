// The command-line reader of the three programs: splits the arguments into
// options (with their values) and operands by a table of the options a
// program takes. It decides nothing else: each program says in its own words
// what is wrong. Small, and free of the C++ stream library, so that it fits
// in the stub of every self-extractor.
//
// Rules: an argument that starts with "-" and is longer than "-" is an
// option. A long option ("--name") takes its value as "--name=value" or from
// the next argument; a short one ("-o") from the next argument only. The
// next argument is taken as the value whatever it looks like. With
// DoubleDashEndsOptions, "--" ends the options: every later argument is an
// operand.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telbrix {

struct TOptionDefinition {
    const char* Name;            // "--key", "-o"
    bool TakesValue = false;     // needs a value
    const char* Alias = nullptr; // another spelling ("-h" for "--help")
    // Without TakesValue: may carry a value, given only as "--name=value".
    bool InlineValueOnly = false;
};

struct TArgument {
    enum class TKind {
        Option,          // a known option (Definition), with its Value when it takes one
        Operand,         // Text is the argument
        Unknown,         // Text: the option as typed, without "=value"
        MissingValue,    // Definition's option is the last argument
        UnexpectedValue, // Definition's option takes no value but was given "=value"
    };
    TKind Kind = TKind::Operand;
    const TOptionDefinition* Definition = nullptr;
    std::string Text; // the operand, or the option as typed (without "=value")
    std::optional<std::string> Value;
};

struct TArgumentRules {
    bool DoubleDashEndsOptions = false;
};

// Reads args[first...] by the table. Every argument becomes one entry, in
// order (an option's value taken from the next argument is part of its entry).
std::vector<TArgument> ReadArguments(const std::vector<std::string>& args,
                                     std::span<const TOptionDefinition> options,
                                     TArgumentRules rules = {}, std::size_t first = 0);

} // namespace telbrix
