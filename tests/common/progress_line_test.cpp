// The progress line of the command-line modes.
#include "common/progress_line.h"

#include <gtest/gtest.h>
#include <string>

namespace telbrix {
namespace {

TEST(ProgressLine, SilentWithoutATerminal) {
    platform::StringOut out;
    TProgressLine line(out, false);
    line.Show("Step 2 : Restoring files", 50, "0:00:10");
    line.Break();
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressLine, RedrawsInPlaceAFewTimesASecond) {
    platform::StringOut out;
    auto now = std::chrono::steady_clock::time_point{};
    TProgressLine line(out, true, std::chrono::milliseconds(250), [&] { return now; });

    line.Show("Step 1 : Prepare extraction", 1, "0:00:00"); // first drawing
    for (int p = 2; p < 60; ++p) {
        now += std::chrono::milliseconds(10);
        line.Show("Step 1 : Prepare extraction", p, "0:00:00");
    }
    // 580 ms in 10 ms steps: the first drawing and two more.
    EXPECT_EQ(line.Draws(), 3);
    line.Show("Step 2 : Restoring files", 0, "0:00:09");   // a new step at once
    line.Show("Step 2 : Restoring files", 100, "0:00:00"); // and the end
    EXPECT_EQ(line.Draws(), 5);
    line.Break();
    line.Break();

    const std::string text = out.str();
    EXPECT_EQ(text.front(), '\r');
    EXPECT_EQ(text.find('\n'), text.size() - 1); // one line, ended once
    EXPECT_NE(text.rfind("\rStep 2 : Restoring files  100 %  0:00:00"), std::string::npos);
}

TEST(ProgressLine, WithoutAStepShowsPercentAndTimeAndCoversALongerLine) {
    platform::StringOut out;
    auto now = std::chrono::steady_clock::time_point{};
    {
        TProgressLine line(out, true, std::chrono::milliseconds(200), [&] { return now; });
        line.Show("", 7, "0:01:23 remaining");
        now += std::chrono::milliseconds(200);
        line.Show("", 42, "");
    } // ends the line
    EXPECT_EQ(out.str(), "\r  7 %  0:01:23 remaining\r 42 %                   \n");
}

} // namespace
} // namespace telbrix
