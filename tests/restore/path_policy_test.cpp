// Where a run puts each stored path: one table of {stored path, target as
// typed, mode} and the path written or the refusal. The targets go through
// the run's own mend (RunTarget) first, as a run does. Names that only
// Windows cannot create are left to the end-to-end catalogue, which runs on
// both hosts.
#include "restore/path_policy.h"

#include <gtest/gtest.h>
#include <string>

namespace telbrix {
namespace {

enum class Mode {
    Stored,   // no redirection: every file at its stored place
    Redirect, // below the target, the levels after the target's own kept
    Flat,     // below the target, the name alone
    Below,    // redirected to a target typed for this run: every file below it
};

constexpr const char* Refused = nullptr;
constexpr const char* VolumesDirectory = "C:\\BACKUP\\";

struct Case {
    const char* stored;
    const char* target; // as typed
    Mode mode;
    const char* expected; // the path written, or Refused
};

const Case cases[] = {
    // At the stored places only a path from a drive's root is safe.
    {"C:\\DATA\\A.TXT", "", Mode::Stored, "C:\\DATA\\A.TXT"},
    {"C:/DATA/A.TXT", "", Mode::Stored, "C:/DATA/A.TXT"},
    {"c:\\lower\\a.txt", "", Mode::Stored, "c:\\lower\\a.txt"},
    {"C:\\..\\..\\etc\\x", "", Mode::Stored, Refused},
    {"C:\\DATA\\..\\x", "", Mode::Stored, Refused},
    {"C:/DATA/../../x", "", Mode::Stored, Refused},
    {"\\x", "", Mode::Stored, Refused},
    {"C:x", "", Mode::Stored, Refused},
    {"x.txt", "", Mode::Stored, Refused},
    {"..\\..\\x", "", Mode::Stored, Refused},
    {"\\\\server\\share\\x", "", Mode::Stored, Refused},
    {"\\\\?\\C:\\x", "", Mode::Stored, Refused},
    {"\\\\.\\C:\\x", "", Mode::Stored, Refused},
    {"C:\\A\nB", "", Mode::Stored, Refused},
    {"C:\\A\x01"
     "B",
     "", Mode::Stored, Refused},
    {"C:\\\xC4RGER\\\x80UR\xDF.TXT", "", Mode::Stored, "C:\\\xC4RGER\\\x80UR\xDF.TXT"},

    // Redirected: the target's levels take the place of as many leading
    // levels of the stored path, at either separator.
    {"C:\\DATA\\A.TXT", "D:\\OUT\\", Mode::Redirect, "D:\\OUT\\A.TXT"},
    {"C:\\DATA\\A.TXT", "D:\\OUT", Mode::Redirect, "D:\\OUT\\A.TXT"},
    {"C:/DATA/SUB/A.TXT", "D:\\OUT\\", Mode::Redirect, "D:\\OUT\\SUB/A.TXT"},
    {"C:\\DATA\\A.TXT", "D:/NEW/", Mode::Redirect, "D:/NEW/A.TXT"},
    {"C:/DATA\\SUB/A.TXT", "D:\\NEW\\", Mode::Redirect, "D:\\NEW\\SUB/A.TXT"},
    {"C:\\DATA\\SUB\\A.TXT", "D:\\", Mode::Redirect, "D:\\DATA\\SUB\\A.TXT"},
    {"C:\\DATA\\SUB\\A.TXT", "D:\\A\\B\\", Mode::Redirect, "D:\\A\\B\\A.TXT"},
    {"\\\\server\\share\\x", "D:\\OUT\\", Mode::Redirect, "D:\\OUT\\server\\share\\x"},
    {"C:\\DATA\\..\\..\\x", "D:\\OUT\\", Mode::Redirect, Refused},
    {"C:\\DATA\\A/../../x", "D:\\OUT\\", Mode::Redirect, Refused},
    {"C:\\DATA\\SUB\\..", "D:\\OUT\\", Mode::Redirect, Refused},
    {"C:\\DATA\\A\tB", "D:\\OUT\\", Mode::Redirect, Refused},
    // Fewer levels than the target: at its own place, if that is safe.
    {"C:\\A.TXT", "D:\\OUT\\", Mode::Redirect, "C:\\A.TXT"},
    {"x.txt", "D:\\OUT\\", Mode::Redirect, Refused},
    // A host directory counts its backslashes only (the one appended): every
    // file keeps its whole path below it; a "/" typed at its end goes first.
    {"C:\\DATA\\A.TXT", "/home/me/out", Mode::Redirect, "/home/me/out\\DATA\\A.TXT"},
    {"C:\\DATA\\A.TXT", "/home/me/out/", Mode::Redirect, "/home/me/out\\DATA\\A.TXT"},
    {"C:\\DATA\\A.TXT", "/home/me/out//", Mode::Redirect, "/home/me/out\\DATA\\A.TXT"},
    // No target: the volumes' directory.
    {"C:\\DATA\\A.TXT", "", Mode::Redirect, "C:\\BACKUP\\A.TXT"},

    // Flat: the name alone.
    {"C:\\DATA\\SUB\\A.TXT", "D:\\OUT\\", Mode::Flat, "D:\\OUT\\A.TXT"},
    {"C:\\A.TXT", "D:\\A\\B\\C\\", Mode::Flat, "D:\\A\\B\\C\\A.TXT"},
    {"C:\\DATA\\..", "D:\\OUT\\", Mode::Flat, Refused},

    // A target typed for this run holds every file, also one with fewer
    // levels than the target, with its whole path after the drive.
    {"C:\\TOP.TXT", "D:\\A\\B\\C\\", Mode::Below, "D:\\A\\B\\C\\TOP.TXT"},
    {"C:\\A\\DEEP.TXT", "D:\\A\\B\\C\\", Mode::Below, "D:\\A\\B\\C\\A\\DEEP.TXT"},
    {"C:\\X\\Y\\Z\\W\\DEEP.TXT", "D:\\A\\B\\C\\", Mode::Below, "D:\\A\\B\\C\\W\\DEEP.TXT"},
    {"x.txt", "D:\\A\\B\\C\\", Mode::Below, Refused},
    {"\\X.TXT", "D:\\A\\B\\C\\", Mode::Below, Refused},
    {"C:\\..\\x", "D:\\A\\B\\C\\", Mode::Below, Refused},
};

TEST(PathPolicy, PlacesEveryStoredPathOrRefusesIt) {
    for (const Case& c : cases) {
        const bool redirect = c.mode != Mode::Stored;
        TPathPolicy policy;
        policy.Redirect = redirect;
        policy.Flat = c.mode == Mode::Flat;
        policy.KeepBelowTarget = c.mode == Mode::Below;
        policy.Target = RunTarget(c.target, redirect, VolumesDirectory);
        const TPlacement placement = PlaceStoredPath(c.stored, policy);
        SCOPED_TRACE(std::string("stored ") + c.stored + ", target " + c.target + ", mode " +
                     std::to_string(static_cast<int>(c.mode)));
        if (c.expected == Refused) {
            EXPECT_TRUE(placement.Refused) << placement.Path;
        } else {
            EXPECT_FALSE(placement.Refused);
            EXPECT_EQ(placement.Path, c.expected);
        }
    }
}

} // namespace
} // namespace telbrix
