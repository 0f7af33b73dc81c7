/*
 * Lets readers wait for bytes of a file that is still being written. Advance and Finish change the
 * shared state under mutex_ and then wake all waiters. Await returns at once when the bytes are
 * there, and otherwise sleeps until enough have arrived or the writing has ended.
 */
#include "common/growing_file.h"

#include "platform/exec_bits.h"

#include <algorithm>

namespace telbrix {

void TGrowingFile::Advance(std::int64_t written) {
    {
        std::lock_guard<platform::TMutex> lock(mutex_);
        if (written <= written_.load(std::memory_order_relaxed)) return;
        written_.store(written, std::memory_order_release);
    }
    advanced_.notify_all();
}

void TGrowingFile::Finish(std::exception_ptr error) {
    {
        std::lock_guard<platform::TMutex> lock(mutex_);
        ended_ = true;
        error_ = std::move(error);
    }
    advanced_.notify_all();
}

std::int64_t TGrowingFile::Await(std::int64_t end) {
    end = std::min(end, finalSize_);
    // The bytes are usually there already: the writer runs ahead.
    const std::int64_t now = written_.load(std::memory_order_acquire);
    if (now >= end) return now;
    std::unique_lock<platform::TMutex> lock(mutex_);
    advanced_.wait(lock, [&] { return ended_ || written_.load(std::memory_order_relaxed) >= end; });
    const std::int64_t written = written_.load(std::memory_order_relaxed);
    // An error counts only when bytes are missing: with 100 written and finalSize_ 200, Await(80)
    // still returns 100, Await(120) throws.
    if (written < end && error_) std::rethrow_exception(error_);
    return written;
}

TGrowingFile* GrowingFileAt(TGrowingFile* growing, const std::string& path) {
    if (growing && platform::SameFile(path, growing->Path())) return growing;
    return nullptr;
}

} // namespace telbrix
