/*
 * Decides what happens to files that already exist when a run wants to write them, and counts
 * those that stay. The constructor hooks Ask into the run's OnOverwriteFile event, and Ask replies
 * through run_.Answer: No where it may not ask, else the user's choice from a message box. Summary
 * and CountOf put counts into words.
 */
#include "restore/kept_files.h"

#include "platform/paths.h"
#include "platform/ui.h"

namespace telbrix {

TKeptFiles::TKeptFiles(TTelbrix& run, std::function<bool()> canAsk,
                       std::function<void(const std::string&)> onKept)
    : run_(run), canAsk_(std::move(canAsk)), onKept_(std::move(onKept)) {
    // The handler captures this, so the object must stay where it is until the destructor clears
    // the event.
    run_.OnOverwriteFile = [this](platform::TComponent*) { Ask(); };
}

TKeptFiles::~TKeptFiles() {
    run_.OnOverwriteFile = nullptr;
}

// The run calls this for an existing file while neither Overwrite nor an
// earlier All is set; Answer No keeps the file.
void TKeptFiles::Ask() {
    if (!canAsk_()) {
        run_.Answer = No;
        ++kept_;
        ++unasked_;
        if (onKept_) onKept_(run_.FileAtWork);
        return;
    }
    const platform::TModalResult answer =
        platform::Ui().MessageBox(platform::TMsgDlgType::mtConfirmation,
                                  run_.MessageText(3, platform::MessagePath(run_.FileAtWork)),
                                  platform::TMsgDlgButtons::YesNoAll);
    if (answer == platform::TModalResult::mrYes) {
        run_.Answer = Yes;
    } else if (answer == platform::TModalResult::mrAll) {
        run_.Answer = All;
    } else {
        // Every result but Yes and All keeps the file, a closed box included.
        run_.Answer = No;
        ++kept_;
    }
}

std::string TKeptFiles::Summary(std::size_t count, const std::string& option) {
    return CountOf(count, "file") + " kept: " + (count == 1 ? "it exists" : "they exist") + "; " +
           option + " replaces " + (count == 1 ? "it" : "them");
}

std::string CountOf(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace telbrix
