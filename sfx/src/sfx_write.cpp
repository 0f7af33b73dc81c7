// The writing half of the self-extractor format: the settings record, and
// a whole self-extractor from a stub, settings and volumes. In a file of its
// own so that the stub, which only reads, does not carry it.
#include "common/le.h"
#include "platform/errors.h"
#include "sfx/sfx.h"
#include "sfx_record.h"

#include <algorithm>

namespace telbrix {
namespace {

using namespace sfx_record;

void PutShortString(Record& record, std::size_t offset, const std::string& text) {
    const std::size_t length = std::min(text.size(), ShortStringMax);
    record[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

} // namespace

std::array<std::uint8_t, SfxRecordSize> EncodeSfxRecord(const TSfxSettings& settings) {
    Record record{};
    record[LeadByteOffset] = 1;
    PutShortString(record, SFXTitleOffset, settings.SFXTitle);
    PutShortString(record, UserCommentOffset, settings.UserComment);
    record[OrgLocationsOffset] = settings.OrgLocations ? 1 : 0;
    PutShortString(record, DifferentLocationOffset, settings.DifferentLocation);
    record[PromptUserOffset] = settings.PromptUser ? 1 : 0;
    record[RunPrgAfterOffset] = settings.RunPrgAfter ? 1 : 0;
    PutShortString(record, CommandLineToRunOffset, settings.CommandLineToRun);
    return record;
}

namespace {

void WriteSfxHeader(platform::TByteFile& out, const TSfxSettings& settings) {
    out.BlockWrite(SfxMagic.data(), SfxMagic.size());
    const Record record = EncodeSfxRecord(settings);
    out.BlockWrite(record.data(), record.size());
}

void WriteSfxOffsetWord(platform::TByteFile& out, std::uint32_t stubSize) {
    std::uint8_t word[OffsetWordSize];
    WriteLE32(word, stubSize);
    out.BlockWrite(word, sizeof word);
}

} // namespace

void CopyExactly(platform::TByteFile& out, platform::TByteFile& in, std::int64_t count,
                 const TCopyProgress& progress) {
    // The bytes move in large steps inside the operating system; progress
    // is still reported per piece, as a loop of piece-sized reads and writes
    // would report it.
    constexpr auto piece = static_cast<std::int64_t>(SfxCopyPieceSize);
    constexpr std::int64_t step = piece * 1024; // 4 MiB
    const std::int64_t start = in.Position();
    std::int64_t copied = 0;
    while (copied < count) {
        const std::int64_t got = platform::CopyFileRange(in, out, std::min(step, count - copied));
        if (got == 0) break;
        const std::int64_t end = copied + got;
        while (copied < end) {
            copied = std::min(copied + piece, end);
            if (progress) progress(copied);
        }
    }
    const std::int64_t now = in.Size() - start;
    if (copied != count || now != count) {
        throw platform::Exception("the file " + in.Name() +
                                  " changed while it was copied: " + std::to_string(count) +
                                  " bytes were checked, " + std::to_string(now) + " are there now");
    }
}

void WriteSelfExtractor(platform::TByteFile& out, const TSfxContent& content,
                        const TSfxWriteReport& report) {
    const auto step = [&](TSfxWriteStep which, std::size_t volume) {
        if (report.Step) report.Step(which, volume);
    };
    std::int64_t written = 0;
    const auto copy = [&](platform::TByteFile& in, std::int64_t size) {
        CopyExactly(out, in, size, [&](std::int64_t n) {
            if (report.Progress) report.Progress(written + n);
        });
        written += size;
    };

    step(TSfxWriteStep::Stub, 0);
    copy(*content.Stub, content.StubSize);
    step(TSfxWriteStep::Header, 0);
    WriteSfxHeader(out, content.Settings);
    // The volumes joined read as one volume: a volume holds whole records,
    // and the reader goes on across the boundaries. The mark between two
    // volumes lets the self-extractor count them.
    for (std::size_t i = 0; i < content.Volumes.size(); ++i) {
        step(TSfxWriteStep::Volume, i);
        if (i > 0) {
            out.BlockWrite(content.VolumeMark.data(), content.VolumeMark.size());
            written += static_cast<std::int64_t>(content.VolumeMark.size());
        }
        platform::TByteFile volume(content.Volumes[i].Name);
        volume.Reset(platform::OpenKind::RegularFile);
        if (volume.Size() != content.Volumes[i].Size)
            throw platform::Exception("the volume " + content.Volumes[i].Name +
                                      " changed during the generation");
        copy(volume, content.Volumes[i].Size);
        volume.Close();
    }
    step(TSfxWriteStep::OffsetWord, 0);
    WriteSfxOffsetWord(out, static_cast<std::uint32_t>(content.StubSize));
}

} // namespace telbrix
