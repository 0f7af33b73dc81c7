// The Windows command-line splitter: one command line into its arguments,
// the way Windows programs split theirs (quotes, backslashes before quotes).
#include "platform/system.h"

#include <string>
#include <vector>

namespace telbrix::platform {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    const std::size_t n = commandLine.size();
    std::size_t i = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && isBlank(commandLine[i]))
        ++i;
    if (i >= n) return args;

    // The program name: quotes group, backslashes are plain characters.
    std::string program;
    bool quoted = false;
    for (; i < n; ++i) {
        char c = commandLine[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c)) break;
        program += c;
    }
    args.push_back(program);

    // The arguments: 2n backslashes before a quote give n backslashes and the
    // quote toggles quoting; 2n+1 give n backslashes and a literal quote; a
    // doubled quote inside quotes is a literal quote.
    for (;;) {
        while (i < n && isBlank(commandLine[i]))
            ++i;
        if (i >= n) break;
        std::string arg;
        quoted = false;
        while (i < n) {
            char c = commandLine[i];
            if (!quoted && isBlank(c)) break;
            if (c == '\\') {
                std::size_t count = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

} // namespace telbrix::platform
