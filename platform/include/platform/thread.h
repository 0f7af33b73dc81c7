// A second thread, a mutex and a condition variable, each over what the
// system offers directly (Win32 threads, slim reader/writer locks and
// condition variables on Windows; the C++ library's on POSIX), so that a
// program needs no threads emulation linked in.
//
// TMutex is BasicLockable: std::lock_guard<TMutex> and
// std::unique_lock<TMutex> hold it. None of them can be copied or moved.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace telbrix::platform {

class TMutex {
  public:
    TMutex();
    ~TMutex();
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    void lock();
    void unlock();

    struct Native;
    Native& native() { return *native_; }

  private:
    std::unique_ptr<Native> native_;
};

class TConditionVariable {
  public:
    TConditionVariable();
    ~TConditionVariable();
    TConditionVariable(const TConditionVariable&) = delete;
    TConditionVariable& operator=(const TConditionVariable&) = delete;

    // Releases the held lock, waits for a notification (or a spurious
    // wake-up) and takes the lock again.
    void wait(std::unique_lock<TMutex>& lock);
    template <class Predicate> void wait(std::unique_lock<TMutex>& lock, Predicate done) {
        while (!done())
            wait(lock);
    }
    void notify_one();
    void notify_all();

    struct Native;

  private:
    std::unique_ptr<Native> native_;
};

// A thread that runs one function. The owner joins it before the thread's
// data goes: destroying a thread that still runs ends the program, as with
// std::thread.
class TThread {
  public:
    TThread();
    ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts body on a new thread; false, with nothing started, when the
    // system gives no thread (out of resources). Only one start per object.
    bool Start(std::function<void()> body);
    bool Joinable() const;
    // Waits until body has returned. body must not let an exception out.
    void Join();

    struct Native;

  private:
    std::unique_ptr<Native> native_;
};

} // namespace telbrix::platform
