// The platform's thread, mutex and condition variable: a handshake in both
// directions, many increments under the mutex, and a join that waits for
// the body's last write.
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <mutex>

namespace telbrix::platform {
namespace {

TEST(Thread, HandshakeThroughConditionVariable) {
    TMutex mutex;
    TConditionVariable toHelper, toMain;
    int stage = 0;
    TThread helper;
    ASSERT_TRUE(helper.Start([&] {
        std::unique_lock<TMutex> lock(mutex);
        toHelper.wait(lock, [&] { return stage == 1; });
        stage = 2;
        toMain.notify_one();
    }));
    EXPECT_TRUE(helper.Joinable());
    {
        std::unique_lock<TMutex> lock(mutex);
        stage = 1;
        toHelper.notify_all();
        toMain.wait(lock, [&] { return stage == 2; });
    }
    helper.Join();
    EXPECT_FALSE(helper.Joinable());
    EXPECT_EQ(stage, 2);
}

TEST(Thread, MutexKeepsIncrementsWhole) {
    TMutex mutex;
    long counter = 0;
    const auto add = [&] {
        for (int i = 0; i < 100000; ++i) {
            std::lock_guard<TMutex> lock(mutex);
            ++counter;
        }
    };
    TThread first, second;
    ASSERT_TRUE(first.Start(add));
    ASSERT_TRUE(second.Start(add));
    add();
    first.Join();
    second.Join();
    EXPECT_EQ(counter, 300000);
}

TEST(Thread, JoinWithoutStartAndTwiceIsHarmless) {
    TThread never;
    EXPECT_FALSE(never.Joinable());
    never.Join();
    TThread once;
    bool ran = false;
    ASSERT_TRUE(once.Start([&] { ran = true; }));
    once.Join();
    once.Join();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace telbrix::platform
