// The buffered file on a device whose every write fails (/dev/full).
#include "common/bufferedfile.h"
#include "platform/errors.h"
#include "platform/ui.h"
#include "recording_ui.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace telbrix {
namespace {

using testing::RandomBytes;

// Runs f and returns the I/O error code it raised (0 when none).
template <typename F> int IoCode(F&& f) {
    try {
        f();
    } catch (const platform::EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

TEST(BufferedFilePosix, FailedFlushKeepsTheBytesAndTheState) {
    telbrix::testing::RecordingUi ui;
    platform::ScopedUi scopedUi{ui};
    // Every write to /dev/full fails with "no space left".
    TBufferedFile f("/dev/full");
    f.OpenWrite();
    std::uint16_t actual = 0;
    f.WriteBlock("0123456789", 10, actual);
    EXPECT_EQ(IoCode([&] { f.Close(); }), platform::ioDiskFull);
    EXPECT_EQ(f.State(), TBufferedFile::Writing);
    EXPECT_EQ(f.Count(), 10);
    EXPECT_TRUE(f.Dirty());
    EXPECT_EQ(IoCode([&] { f.Flush(); }), platform::ioDiskFull);
    EXPECT_EQ(f.Count(), 10);
    // A block that needs a flush first fails before anything is copied.
    const auto big = RandomBytes(64000, 2);
    EXPECT_EQ(IoCode([&] { f.WriteBlock(big.data(), 63995, actual); }), platform::ioDiskFull);
    EXPECT_EQ(f.Count(), 10);
    EXPECT_EQ(f.TotalWritten(), 10);
}

} // namespace
} // namespace telbrix
