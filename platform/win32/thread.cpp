// Threads on Windows, straight on the system: CreateThread, slim
// reader/writer locks held exclusively and condition variables. The C++
// library's threads would link the POSIX-threads emulation into every
// program, the self-extractor included.
#include "platform/thread.h"

#include <windows.h>

#include <exception>

namespace telbrix::platform {

struct TMutex::Native {
    SRWLOCK lock = SRWLOCK_INIT;
};

TMutex::TMutex() : native_(std::make_unique<Native>()) {}
TMutex::~TMutex() = default;
void TMutex::lock() {
    ::AcquireSRWLockExclusive(&native_->lock);
}
void TMutex::unlock() {
    ::ReleaseSRWLockExclusive(&native_->lock);
}

struct TConditionVariable::Native {
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

TConditionVariable::TConditionVariable() : native_(std::make_unique<Native>()) {}
TConditionVariable::~TConditionVariable() = default;

void TConditionVariable::wait(std::unique_lock<TMutex>& lock) {
    ::SleepConditionVariableSRW(&native_->condition, &lock.mutex()->native().lock, INFINITE, 0);
}

void TConditionVariable::notify_one() {
    ::WakeConditionVariable(&native_->condition);
}
void TConditionVariable::notify_all() {
    ::WakeAllConditionVariable(&native_->condition);
}

struct TThread::Native {
    HANDLE thread = nullptr;
    std::function<void()> body;
};

namespace {

DWORD WINAPI RunBody(void* parameter) {
    static_cast<TThread::Native*>(parameter)->body();
    return 0;
}

} // namespace

TThread::TThread() : native_(std::make_unique<Native>()) {}

TThread::~TThread() {
    if (Joinable()) std::terminate();
}

bool TThread::Start(std::function<void()> body) {
    if (native_->thread != nullptr) return false;
    native_->body = std::move(body);
    // The stack is reserved as the main thread's; the body's work buffers
    // live on the heap.
    native_->thread = ::CreateThread(nullptr, 0, RunBody, native_.get(), 0, nullptr);
    return native_->thread != nullptr;
}

bool TThread::Joinable() const {
    return native_->thread != nullptr;
}

void TThread::Join() {
    if (native_->thread == nullptr) return;
    ::WaitForSingleObject(native_->thread, INFINITE);
    ::CloseHandle(native_->thread);
    native_->thread = nullptr;
}

} // namespace telbrix::platform
