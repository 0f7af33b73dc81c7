// Fixture of the attack catalogue: runs the built programs in a fresh
// directory whose drives C: and D: map to c/ and d/, with the archive in
// arch/ and the temporary directory in tmp/, and lists every file the run
// left, so that a case can say exactly what was written.
#pragma once

#include "restore/archive_writer.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace telbrix::testing {

class Catalogue : public ::testing::Test {
  protected:
    Catalogue();

    // Runs a program of bin/ (or one given by its absolute path) in the test
    // directory, no terminal on any stream.
    ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::string& shellPrefix = "") const;
    ProgramResult Telbrix(const std::vector<std::string>& args) const {
        return Run("telbrix", args);
    }
    // Runs a program of bin/ (or one given by its absolute path) in the test
    // directory on a terminal, typing the steps' answers.
    TerminalResult OnTerminal(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<TerminalStep>& steps) const;
    // Writes arch/TELBX.001 from raw bytes, or a set from a writer's files.
    void WriteSet(const std::vector<std::uint8_t>& bytes) const;
    std::string SetPath() const { return dir / "arch/TELBX.001"; }
    // Every regular file and link below the test directory (relative, "/"
    // separated), apart from the archive, the run's own streams and tmp/.
    std::set<std::string> Written() const;

    TempDir dir;
    std::string environment;
};

inline std::string Quoted(const std::string& text) {
    return ShellQuoted(text);
}

} // namespace telbrix::testing
