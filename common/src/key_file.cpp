// Reading a key from a file.
#include "common/key_file.h"

#include "platform/files.h"

#include <algorithm>

namespace telbrix {

std::string ReadKeyFile(const std::string& path) {
    platform::TByteFile file(path);
    file.Reset();
    std::string text;
    char buffer[256];
    // A file without a line break stops the loop too: text can reach 4096 + 256 bytes at most.
    while (text.find('\n') == std::string::npos && text.size() <= 4096) {
        const std::size_t n = file.BlockRead(buffer, sizeof buffer);
        if (n == 0) break;
        text.append(buffer, n);
    }
    file.Close();
    // With no line break find returns npos, the largest size_t, so min keeps the whole text.
    text.resize(std::min(text.size(), text.find('\n')));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

} // namespace telbrix
