// The overwrite question of a restore run from a command line.
//
// Where a person can answer, the question is asked as the run asks it (Yes,
// No, All). Where nobody can (no terminal, or its input has ended), the
// existing file is kept, which loses nothing: it is counted, and named
// through onKept when the caller wants each one (--verbose). Files kept by a
// person's No are counted too, so that the caller's summary and exit status
// say that not every file was restored.
#pragma once

#include "restore/telbrix.h"

#include <cstddef>
#include <functional>
#include <string>

namespace telbrix {

class TKeptFiles {
  public:
    // Installs itself as run's overwrite question until destroyed. canAsk
    // says, at each file, whether a person can answer now; onKept (may be
    // empty) is told the target path (Windows-1252) of each file kept
    // without a question.
    TKeptFiles(TTelbrix& run, std::function<bool()> canAsk,
               std::function<void(const std::string& target)> onKept);
    ~TKeptFiles();
    TKeptFiles(const TKeptFiles&) = delete;
    TKeptFiles& operator=(const TKeptFiles&) = delete;

    // Existing files kept, by a person's No or because nobody could answer.
    std::size_t Count() const { return kept_; }
    // Whether some of them were kept without a question.
    bool Unasked() const { return unasked_ != 0; }

    // "2627 files kept: they exist; OPTION replaces them" (UTF-8).
    static std::string Summary(std::size_t count, const std::string& option);

  private:
    void Ask();

    TTelbrix& run_;
    std::function<bool()> canAsk_;
    std::function<void(const std::string&)> onKept_;
    std::size_t kept_ = 0;
    std::size_t unasked_ = 0;
};

// "1 file", "2 files": a count and its noun (a noun with a regular plural).
std::string CountOf(std::size_t count, const std::string& noun);

} // namespace telbrix
