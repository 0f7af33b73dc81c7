#include "catalogue_fixture.h"

#include <cstdlib>
#include <sys/wait.h>

namespace telbrix::testing {

namespace fs = std::filesystem;

Catalogue::Catalogue() {
    for (const char* sub : {"c", "d", "arch", "tmp"})
        fs::create_directories(fs::path(dir.path()) / sub);
    environment = "TELBRIX_DRIVES=" + Quoted("C=" + (dir / "c") + ";D=" + (dir / "d")) +
                  " TMP=" + Quoted(dir / "tmp");
}

ProgramResult Catalogue::Run(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input, const std::string& shellPrefix) const {
    return RunProgram(dir.path(), shellPrefix + " env " + environment,
                      program[0] == '/' ? program : std::string(TELBRIX_BIN_DIR) + "/" + program,
                      args, input);
}

TerminalResult Catalogue::OnTerminal(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::vector<TerminalStep>& steps) const {
    return RunOnTerminal(dir.path(), "env " + environment,
                         program[0] == '/' ? program : std::string(TELBRIX_BIN_DIR) + "/" + program,
                         args, steps);
}

void Catalogue::WriteSet(const std::vector<std::uint8_t>& bytes) const {
    WriteHostFile(SetPath(), bytes);
}

std::set<std::string> Catalogue::Written() const {
    std::set<std::string> names;
    const fs::path root = dir.path();
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (rel == "arch" || rel == "tmp" || rel == "sfx") {
            it.disable_recursion_pending();
            continue;
        }
        if (rel == "stdin.txt" || rel == "stdout.txt" || rel == "stderr.txt") continue;
        if (it->is_symlink() || !it->is_directory()) names.insert(rel);
    }
    return names;
}

} // namespace telbrix::testing
