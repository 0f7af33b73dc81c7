// Collecting a backup's volume set for the generator: each volume walked in
// both framings, the set's framing and end decided, the next volume found by
// its number. In a file of its own so that the self-extractor, which only
// counts the volumes it carries, does not carry it.
#include "platform/files.h"
#include "platform/paths.h"
#include "restore/archive_format.h"
#include "restore/volume_set.h"
#include "volume_walk.h"

#include <algorithm>

namespace telbrix {

using namespace platform;

namespace {

// A volume's bytes through an open byte file.
TRangeReader FileReader(TByteFile& file) {
    return [&file](std::int64_t offset, void* dest, std::size_t count) {
        file.Seek(offset);
        return file.BlockRead(dest, count);
    };
}

struct VolumeWalks {
    TFramingWalk Stored;
    TFramingWalk Padded;
    const TFramingWalk& Of(bool padded) const { return padded ? Padded : Stored; }
};

VolumeWalks WalkVolume(const std::string& name, const TVolumeSet& set, std::int64_t maxJoinedSize,
                       std::int64_t& size) {
    // A device or a FIFO has no size to walk and could be read without end
    // (or block forever): only files with contents are embedded.
    if (EntryKind(name) == TEntryKind::Other)
        throw TVolumeSetError("The backup archive " + name +
                              " is no file (a device, a FIFO or a socket): only a file can be "
                              "embedded");
    TByteFile file(name);
    file.Reset(OpenKind::RegularFile);
    size = file.Size();
    const std::int64_t joined =
        set.JoinedSize() + size +
        (set.Sizes.empty() ? 0 : static_cast<std::int64_t>(archive::TagSize + archive::FillerSize));
    if (joined >= maxJoinedSize) {
        throw TVolumeSetError("with the volume " + name, joined);
    }
    const TRangeReader read = FileReader(file);
    const auto both = WalkBothFramings(read, size);
    VolumeWalks walks{both[0], both[1]};
    file.Close();
    return walks;
}

// The message for a volume that neither framing reads to its end: the walk
// that came further tells what is wrong.
std::string FramingFailure(const std::string& volume, const TFramingWalk& a,
                           const TFramingWalk& b) {
    const TFramingWalk& further = a.StopOffset >= b.StopOffset ? a : b;
    return "The backup archive volume " + volume + " cannot be embedded: " + further.Reason;
}

} // namespace

std::int64_t TVolumeSet::JoinedSize() const {
    std::int64_t total = 0;
    for (std::int64_t size : Sizes)
        total += size;
    if (!Sizes.empty())
        total += static_cast<std::int64_t>(Sizes.size() - 1) *
                 static_cast<std::int64_t>(archive::TagSize + archive::FillerSize);
    return total;
}

std::string NextVolumeName(const std::string& volume) {
    const std::size_t dot = volume.rfind('.');
    const std::string name = ExtractFileName(volume);
    if (dot == std::string::npos || name.find('.') == std::string::npos) return "";
    const std::string digits = volume.substr(dot + 1);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "";
    std::string next = std::to_string(std::stoul(digits) + 1);
    if (next.size() < 3) next.insert(0, 3 - next.size(), '0');
    return volume.substr(0, dot + 1) + next;
}

TVolumeSet CollectVolumeSet(const std::string& firstVolume, std::int64_t maxJoinedSize) {
    TVolumeSet set;
    // The framings still possible: all volumes of a set share one.
    bool storedPossible = true;
    bool paddedPossible = true;
    std::string volume = firstVolume;
    for (;;) {
        std::int64_t size = 0;
        const VolumeWalks walks = WalkVolume(volume, set, maxJoinedSize, size);
        storedPossible = storedPossible && walks.Stored.ReachedEnd;
        paddedPossible = paddedPossible && walks.Padded.ReachedEnd;
        if (!storedPossible && !paddedPossible)
            throw TVolumeSetError(FramingFailure(volume, walks.Stored, walks.Padded));
        if (set.Volumes.empty() && !((storedPossible && walks.Stored.HeaderFirst) ||
                                     (paddedPossible && walks.Padded.HeaderFirst))) {
            throw TVolumeSetError("The backup archive " + volume +
                                  " does not begin with an archive header: it is no TELBRIX "
                                  "archive, or not the first volume of its set");
        }
        set.Volumes.push_back(volume);
        set.Sizes.push_back(size);

        const bool storedEnds = storedPossible && walks.Stored.EndOfSet;
        const bool paddedEnds = paddedPossible && walks.Padded.EndOfSet;
        const std::string next = NextVolumeName(volume);
        if (storedEnds || paddedEnds) {
            // Both framings read the volume, and only one of them meets an
            // end-of-set record: a next volume decides for the other one.
            const bool undecided = storedPossible && paddedPossible && storedEnds != paddedEnds;
            if (!undecided || next.empty() || !PathEntryExists(next)) {
                set.Padded = !storedEnds;
                return set;
            }
            storedPossible = !storedEnds;
            paddedPossible = !paddedEnds;
        }
        if (next.empty()) {
            throw TVolumeSetError("The backup archive " + volume +
                                  " has no end-of-set record, and its name has no volume "
                                  "number to find the next volume by");
        }
        if (!FileExists(next)) {
            throw TVolumeSetError("The volume " + next + " of the backup archive is missing: " +
                                  volume + " does not end the set");
        }
        volume = next;
    }
}

} // namespace telbrix
