// The volumes of a set, found and checked by their record framing alone:
// where each record ends, without decoding, decrypting or checking any block.
// The generator uses it to embed a whole set in one self-extractor; the stub
// uses it to say how many volumes went into its archive.
//
// An archive does not record whether it is encrypted: an encrypted one pads
// every block payload to a multiple of 8 bytes. A volume is therefore walked
// both ways, and a framing counts when it reads the volume to its end on a
// record boundary. All volumes of a set share one framing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telbrix {

// Reads up to count bytes at offset of a byte range into dest; returns the
// number read (fewer only at the end of the range). May raise the file
// layer's EInOutError.
using TRangeReader = std::function<std::size_t(std::int64_t offset, void* dest, std::size_t count)>;

// How the records of a range of bytes end, for one payload framing.
struct TFramingWalk {
    bool ReachedEnd = false;       // the last record ends exactly at the end of the range
    bool EndOfSet = false;         // an end-of-set record lies in the range
    bool HeaderFirst = false;      // an archive header comes before every record but fillers
    std::uint32_t VolumeMarks = 0; // volume-boundary fillers (see VolumeMarkFiller)
    std::int64_t StopOffset = 0;   // where the walk stopped: the end, or the failing record
    std::string Reason;            // why it stopped early (English), empty when ReachedEnd
};

// Walks the records of bytes [0, size) of read. padded: block payloads are
// rounded up to a multiple of 8 (encrypted archives). Never reads outside
// the range; lengths outside the reader's limits stop the walk.
TFramingWalk WalkRecordFraming(const TRangeReader& read, std::int64_t size, bool padded);

// The body of the filler record that a self-extractor holds between two
// joined volumes (readers skip fillers; only the volume count looks at it).
const std::uint8_t* VolumeMarkFiller();

// The volumes of a set, the first one named.
struct TVolumeSet {
    std::vector<std::string> Volumes; // Windows-form names, first to last
    std::vector<std::int64_t> Sizes;  // their sizes in bytes
    bool Padded = false;              // the framing that read them (encrypted)
    // Bytes of the joined set with a volume mark before each volume after
    // the first.
    std::int64_t JoinedSize() const;
};

// Why a set cannot be embedded; the message names the volume.
class TVolumeSetError {
  public:
    explicit TVolumeSetError(std::string message, std::int64_t tooLarge = -1)
        : message_(std::move(message)), tooLarge_(tooLarge) {}
    const std::string& Message() const { return message_; }
    // The joined size that reached the limit (the volumes found so far), or
    // -1 when the error is another one.
    std::int64_t TooLarge() const { return tooLarge_; }

  private:
    std::string message_;
    std::int64_t tooLarge_;
};

// Name of the volume after volume (TELBX.001 -> TELBX.002, TELBX.999 ->
// TELBX.1000); empty when the name ends in no volume number.
std::string NextVolumeName(const std::string& volume);

// Collects the set that begins with firstVolume: the volume itself and, until
// the one that holds the end-of-set record, the volumes numbered after it in
// the same directory. Raises TVolumeSetError for a file that is no archive
// volume, a volume cut inside a record, a missing volume before the end of
// the set, a joined size (JoinedSize) that reaches maxJoinedSize (checked
// before a volume is read), and platform::EInOutError when a volume cannot be
// read.
TVolumeSet CollectVolumeSet(const std::string& firstVolume, std::int64_t maxJoinedSize);

// Volumes joined in a self-extractor's archive bytes [0, size): the volume
// marks plus one, or 0 when neither framing reads the bytes to their end.
std::uint32_t CountJoinedVolumes(const TRangeReader& read, std::int64_t size);

} // namespace telbrix
