#include "new_output.h"

#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/paths.h"

namespace telbrix {

using namespace platform;

TNewOutput::TNewOutput(const std::string& outputName) : outputName_(outputName) {
    // What Rewrite refused stays refused: a directory or a read-only file in
    // the output's place.
    const std::int32_t attr = FileGetAttr(outputName);
    if (attr >= 0 && (attr & (faDirectory | faReadOnly)) != 0)
        throw EInOutError(ioAccessDenied, outputName);
    Randomize();
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0;; ++attempt) {
        std::string suffix = "-";
        for (int i = 0; i < 6; ++i)
            suffix += alphabet[Random(sizeof alphabet - 1)];
        name_ = outputName + suffix + ".new";
        file_.Assign(name_);
        removeOnSignal_ = std::make_unique<TRemoveOnInterrupt>(name_, std::string());
        try {
            file_.Rewrite(CreateMode::Exclusive);
            return;
        } catch (const EInOutError& error) {
            removeOnSignal_.reset();
            // A name that is taken: another one; anything else is the
            // output's own failure. The user named the output, not the file
            // beside it.
            if (attempt == 15 || !PathEntryExists(name_))
                throw EInOutError(error.ErrorCode(), outputName, error.Cause());
        }
    }
}

TNewOutput::~TNewOutput() {
    if (committed_) return;
    try {
        if (file_.IsOpen()) file_.Close();
    } catch (...) {
        // The file goes anyway.
    }
    DeleteFile(name_);
}

void TNewOutput::Commit() {
    file_.Close();
    // The output runs as a program on hosts with executable bits; where they
    // cannot be set it is still a valid self-extractor.
    MakeExecutable(name_);
    if (!ReplaceFile(name_, outputName_)) throw EInOutError(ioAccessDenied, outputName_);
    committed_ = true;
    removeOnSignal_.reset();
}

} // namespace telbrix
