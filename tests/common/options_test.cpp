// The command-line reader shared by the three programs.
#include "common/options.h"

#include <gtest/gtest.h>

namespace telbrix {
namespace {

using TKind = TArgument::TKind;

// Each row gives a name, whether a value must follow, then optionally an alias and a flag for a
// value that may be left out. The cases below show the difference: --key takes the next argument,
// while --compress takes a value after "=" alone, so in "--compress x" the x stays an operand.
constexpr TOptionDefinition Definitions[] = {
    {"--help", false, "-h"},
    {"--key", true},
    {"-o", true},
    {"--compress", false, nullptr, true},
};

// One argument line read to "kind:text=value" entries, for comparison.
std::string Read(const std::vector<std::string>& args, bool doubleDashEnds = false) {
    // Indexed by the numeric value of the kind, so the order must match the enumerators of TKind;
    // the compiler does not check this.
    static const char* const Kinds[] = {"option", "operand", "unknown", "missing", "unexpected"};
    TArgumentRules rules;
    rules.DoubleDashEndsOptions = doubleDashEnds;
    std::string text;
    for (const TArgument& a : ReadArguments(args, Definitions, rules)) {
        if (!text.empty()) text += " ";
        // An entry found in the table prints the table's name rather than the typed text, which is
        // how -h reads as option:--help.
        text += std::string(Kinds[static_cast<int>(a.Kind)]) + ":" +
                (a.Definition != nullptr ? std::string(a.Definition->Name) : a.Text);
        if (a.Value) text += "=" + *a.Value;
    }
    return text;
}

TEST(ReadArguments, SplitsOptionsValuesAndOperandsByTheTable) {
    struct Case {
        std::vector<std::string> args;
        bool doubleDashEnds;
        const char* expected;
    };
    const Case cases[] = {
        {{}, false, ""},
        {{"--key", "k", "FILE"}, false, "option:--key=k operand:FILE"},
        {{"--key=a=b"}, false, "option:--key=a=b"},
        {{"--key", "--help"}, false, "option:--key=--help"}, // the next argument, whatever it is
        {{"-h"}, false, "option:--help"},                    // an alias
        {{"-o", "out.001"}, false, "option:-o=out.001"},
        {{"-o=x"}, false, "unknown:-o=x"}, // a short option takes no "="
        {{"--key"}, false, "missing:--key"},
        {{"--help=1"}, false, "unexpected:--help=1"},
        {{"--compress"}, false, "option:--compress"},
        {{"--compress=best"}, false, "option:--compress=best"},
        {{"--compress", "x"}, false, "option:--compress operand:x"},
        {{"--bogus=1", "-x"}, false, "unknown:--bogus=1 unknown:-x"},
        {{"-", ""}, false, "operand:- operand:"},
        {{"--", "--key"}, false, "unknown:-- missing:--key"},
        {{"--", "--key"}, true, "operand:--key"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // The brackets keep argument borders visible in a failure message: {"-", ""} reads [-][].
        for (const std::string& a : c.args)
            joined += "[" + a + "]";
        EXPECT_EQ(Read(c.args, c.doubleDashEnds), c.expected) << joined;
    }
}

} // namespace
} // namespace telbrix
