// Threads on POSIX: the C++ library's, which sit directly on the system's.
#include "platform/thread.h"

#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>

namespace telbrix::platform {

struct TMutex::Native {
    std::mutex mutex;
};

TMutex::TMutex() : native_(std::make_unique<Native>()) {}
TMutex::~TMutex() = default;
void TMutex::lock() {
    native_->mutex.lock();
}
void TMutex::unlock() {
    native_->mutex.unlock();
}

struct TConditionVariable::Native {
    std::condition_variable condition;
};

TConditionVariable::TConditionVariable() : native_(std::make_unique<Native>()) {}
TConditionVariable::~TConditionVariable() = default;

void TConditionVariable::wait(std::unique_lock<TMutex>& lock) {
    // The caller's lock holds the mutex; the library's wait takes it over
    // for the wait and gives it back held.
    std::unique_lock<std::mutex> inner(lock.mutex()->native().mutex, std::adopt_lock);
    native_->condition.wait(inner);
    inner.release();
}

void TConditionVariable::notify_one() {
    native_->condition.notify_one();
}
void TConditionVariable::notify_all() {
    native_->condition.notify_all();
}

struct TThread::Native {
    std::thread thread;
};

TThread::TThread() : native_(std::make_unique<Native>()) {}

TThread::~TThread() {
    if (Joinable()) std::terminate();
}

bool TThread::Start(std::function<void()> body) {
    try {
        native_->thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool TThread::Joinable() const {
    return native_->thread.joinable();
}

void TThread::Join() {
    if (native_->thread.joinable()) native_->thread.join();
}

} // namespace telbrix::platform
