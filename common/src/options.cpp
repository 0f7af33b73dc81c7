// The command-line reader.
#include "common/options.h"

#include <cstring>

namespace telbrix {

namespace {

// Names must match exactly, and the first matching entry wins. An entry without an alias has a
// null Alias, which must not be compared.
const TOptionDefinition* Find(std::span<const TOptionDefinition> options, const std::string& name) {
    for (const TOptionDefinition& option : options) {
        if (name == option.Name || (option.Alias != nullptr && name == option.Alias)) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

std::vector<TArgument> ReadArguments(const std::vector<std::string>& args,
                                     std::span<const TOptionDefinition> options,
                                     TArgumentRules rules, std::size_t first) {
    using TKind = TArgument::TKind;
    std::vector<TArgument> read;
    bool optionsEnded = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        TArgument argument;
        argument.Text = args[i];
        // A lone "-" is a plain argument, and so is everything after an accepted "--".
        const bool isOption = !optionsEnded && argument.Text.size() > 1 && argument.Text[0] == '-';
        if (!isOption) {
            read.push_back(std::move(argument));
            continue;
        }
        if (rules.DoubleDashEndsOptions && argument.Text == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value": only long options carry their value inline.
        if (argument.Text.rfind("--", 0) == 0) {
            // The first "=" splits: "--size=a=b" gives Text "--size" and Value "a=b". "--size="
            // gives a Value that is present but empty, so the next argument is not taken for it.
            if (const std::size_t eq = argument.Text.find('='); eq != std::string::npos) {
                argument.Value = argument.Text.substr(eq + 1);
                argument.Text.resize(eq);
            }
        }
        argument.Definition = Find(options, argument.Text);
        if (argument.Definition == nullptr) {
            argument.Kind = TKind::Unknown;
        } else if (!argument.Definition->TakesValue) {
            // An option without a value still accepts an inline one if its definition says
            // InlineValueOnly; it never takes the following argument.
            argument.Kind = argument.Value && !argument.Definition->InlineValueOnly
                                ? TKind::UnexpectedValue
                                : TKind::Option;
        } else if (argument.Value) {
            argument.Kind = TKind::Option;
        } else if (i + 1 < args.size()) {
            argument.Kind = TKind::Option;
            // The next argument is taken whatever it looks like, even "-x" or "--", and ++i keeps
            // the loop from reading it again.
            argument.Value = args[++i];
        } else {
            argument.Kind = TKind::MissingValue;
        }
        // Unknown and incomplete options stay in the list, marked by Kind, and reading goes on.
        read.push_back(std::move(argument));
    }
    return read;
}

} // namespace telbrix
