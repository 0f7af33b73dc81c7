// The new self-extractor beside the output, which takes the output's place
// only when it is complete.
#pragma once

#include "platform/files.h"
#include "platform/system.h"

#include <memory>
#include <string>

namespace telbrix {

// Created exclusively beside outputName under a name nobody can foresee
// (outputName, a dash, six random letters or digits, ".new"), removed unless
// Commit put it in the output's place (also when a signal ends the program).
// A failed generation (a full disk, a file-size limit, a signal) so leaves
// an existing self-extractor as it was.
class TNewOutput {
  public:
    // Raises platform::EInOutError naming outputName when the output's place
    // holds a directory or a read-only file, or the file cannot be created.
    explicit TNewOutput(const std::string& outputName);
    ~TNewOutput();
    TNewOutput(const TNewOutput&) = delete;
    TNewOutput& operator=(const TNewOutput&) = delete;

    platform::TByteFile& File() { return file_; }

    // Closes the new file, makes it executable where the host has such bits
    // and puts it in the output's place in one step.
    void Commit();

  private:
    std::string outputName_;
    std::string name_;
    platform::TByteFile file_;
    std::unique_ptr<platform::TRemoveOnInterrupt> removeOnSignal_;
    bool committed_ = false;
};

} // namespace telbrix
