#include "restore/volume_set.h"

#include "common/le.h"
#include "restore/archive_format.h"
#include "volume_walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace telbrix {

namespace {

// The filler body between two joined volumes: a text no backup writes into
// its fillers, zero-padded to the filler's size.
constexpr char VolumeMarkText[] = "TELBRIX self-extractor: the next volume of the set begins here";
static_assert(sizeof VolumeMarkText <= archive::FillerSize);

const std::array<std::uint8_t, archive::FillerSize>& MarkBody() {
    static const std::array<std::uint8_t, archive::FillerSize> body = [] {
        std::array<std::uint8_t, archive::FillerSize> bytes{};
        std::memcpy(bytes.data(), VolumeMarkText, sizeof VolumeMarkText);
        return bytes;
    }();
    return body;
}

std::string Offset(std::int64_t offset) {
    return "at offset " + std::to_string(offset);
}

// A range's bytes read ahead in large pieces: the walks ask for a few bytes
// at each record's head, and one read of the operating system serves many
// records. The window only moves forward while the walks that share it are
// stepped in the order of their positions (see WalkFramings).
class TWindowReader {
  public:
    explicit TWindowReader(const TRangeReader& source) : source_(source), window_(Window) {}

    std::size_t operator()(std::int64_t offset, void* dest, std::size_t count) {
        if (offset < start_ || offset + static_cast<std::int64_t>(count) >
                                   start_ + static_cast<std::int64_t>(length_)) {
            start_ = offset;
            length_ = source_(offset, window_.data(), Window);
        }
        const std::int64_t available = start_ + static_cast<std::int64_t>(length_) - offset;
        const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(available, 0, count));
        std::memcpy(dest, window_.data() + (offset - start_), n);
        return n;
    }

  private:
    static constexpr std::size_t Window = 1024 * 1024;
    const TRangeReader& source_;
    std::vector<std::uint8_t> window_;
    std::int64_t start_ = 0;
    std::size_t length_ = 0;
};

// One framing's walk, a record at a time.
class TFramingWalker {
  public:
    TFramingWalker(bool padded, std::int64_t size) : padded_(padded), size_(size) {}

    bool Done() const { return done_; }
    std::int64_t Position() const { return position_; }
    const TFramingWalk& Result() const { return walk_; }

    // Steps over the record at the position, or ends the walk there.
    void Step(TWindowReader& read) {
        if (position_ >= size_) {
            walk_.ReachedEnd = true;
            walk_.StopOffset = position_;
            done_ = true;
            return;
        }
        // The tag and, for a data block, its header are all the walk reads;
        // every other body is stepped over by its fixed size.
        std::uint8_t head[archive::TagSize + archive::BlockHeaderSize];
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(sizeof head, size_ - position_));
        const std::size_t got = read(position_, head, want);
        if (got < archive::TagSize) return Stop("it ends inside a record tag " + Offset(position_));
        const auto tag = static_cast<std::int16_t>(ReadLE16(head));
        const std::int32_t body = archive::BodySize(tag);
        if (body < 0) {
            return Stop("it holds no archive records there (invalid record tag " +
                        std::to_string(tag) + " " + Offset(position_) + ")");
        }
        std::int64_t length = archive::TagSize + body;
        if (tag == archive::TagBlock) {
            if (got < archive::TagSize + archive::BlockHeaderSize)
                return Stop("it ends inside a data block header " + Offset(position_));
            const std::uint8_t* header = head + archive::TagSize;
            const auto stored =
                static_cast<std::int16_t>(ReadLE16(header + archive::BlockStoredOffset));
            const auto data =
                static_cast<std::int16_t>(ReadLE16(header + archive::BlockDataOffset));
            const std::int32_t payload = stored < 0 ? -1 : archive::PayloadSize(stored, padded_);
            if (payload < 0 || payload > static_cast<std::int32_t>(BlockBufferSize) || data < 0 ||
                data > static_cast<std::int32_t>(BlockBufferSize)) {
                return Stop("it holds a data block with lengths outside the reader's limits " +
                            Offset(position_));
            }
            length += payload;
        }
        if (tag == archive::TagHeader) {
            if (!otherRecordSeen_) walk_.HeaderFirst = true;
        } else if (tag != archive::TagFiller) {
            otherRecordSeen_ = true;
        }
        if (position_ + length > size_)
            return Stop("it ends inside a record " + Offset(position_) +
                        ": the volume is cut short");
        if (tag == archive::TagEndOfSet) walk_.EndOfSet = true;
        if (tag == archive::TagFiller) {
            std::array<std::uint8_t, archive::FillerSize> filler;
            if (read(position_ + archive::TagSize, filler.data(), filler.size()) == filler.size() &&
                filler == MarkBody()) {
                ++walk_.VolumeMarks;
            }
        }
        position_ += length;
    }

  private:
    void Stop(std::string reason) {
        walk_.StopOffset = position_;
        walk_.Reason = std::move(reason);
        done_ = true;
    }

    bool padded_;
    std::int64_t size_;
    std::int64_t position_ = 0;
    bool otherRecordSeen_ = false;
    bool done_ = false;
    TFramingWalk walk_;
};

// Runs the walks side by side over one window: always the walk furthest
// behind steps next, so the window never has to go back and every byte of
// the range is read at most once, whatever the number of walks.
template <std::size_t N>
std::array<TFramingWalk, N> WalkFramings(const TRangeReader& source, std::int64_t size,
                                         const std::array<bool, N>& padded) {
    TWindowReader read(source);
    std::array<std::optional<TFramingWalker>, N> walkers;
    for (std::size_t i = 0; i < N; ++i)
        walkers[i].emplace(padded[i], size);
    for (;;) {
        TFramingWalker* behind = nullptr;
        for (auto& walker : walkers) {
            if (!walker->Done() && (behind == nullptr || walker->Position() < behind->Position()))
                behind = &*walker;
        }
        if (behind == nullptr) break;
        behind->Step(read);
    }
    std::array<TFramingWalk, N> walks;
    for (std::size_t i = 0; i < N; ++i)
        walks[i] = walkers[i]->Result();
    return walks;
}

} // namespace

const std::uint8_t* VolumeMarkFiller() {
    return MarkBody().data();
}

TFramingWalk WalkRecordFraming(const TRangeReader& source, std::int64_t size, bool padded) {
    return WalkFramings<1>(source, size, {padded})[0];
}

std::array<TFramingWalk, 2> WalkBothFramings(const TRangeReader& source, std::int64_t size) {
    return WalkFramings<2>(source, size, {false, true});
}

std::uint32_t CountJoinedVolumes(const TRangeReader& read, std::int64_t size) {
    for (const TFramingWalk& walk : WalkBothFramings(read, size)) {
        if (walk.ReachedEnd) return walk.VolumeMarks + 1;
    }
    return 0;
}

} // namespace telbrix
