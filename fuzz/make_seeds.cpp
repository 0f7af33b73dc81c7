// Writes the seed corpora of the fuzz targets from real fixtures made by the
// archive writer: make_seeds <corpus folder>. The seeds are committed under
// fuzz/corpus/<target>/; run this again only to renew them.
#include "codecs/lzss32.h"
#include "common/le.h"
#include "restore/archive_writer.h"
#include "restore/telbrix.h"
#include "sfx/sfx.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes Sample(std::size_t n) {
    Bytes out;
    const std::string words = "the quick brown fox \xEE\xEF jumps over the lazy dog 0123 ";
    for (std::size_t i = 0; out.size() < n; ++i)
        out.push_back(static_cast<std::uint8_t>(words[(i * 7 + i / 13) % words.size()]));
    return out;
}

// A volume set written by the archive writer, as the restore target reads it:
// options byte, then the volumes separated by "VOL#".
Bytes ArchiveSeed(const fs::path& work, std::uint8_t options, telbrix::TWriterOptions writer,
                  const std::vector<std::pair<std::string, Bytes>>& files) {
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    telbrix::TArchiveWriter w(work.string() + "/", "TELBX", writer);
    for (const auto& [path, data] : files)
        w.AddFile(path, data);
    const std::vector<std::string> volumes = w.Write();
    Bytes out(1, options);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (i) out.insert(out.end(), {'V', 'O', 'L', '#'});
        const Bytes v =
            ReadAll(work / telbrix::VolumeName("TELBX", static_cast<std::uint32_t>(i + 1)));
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path work = fs::temp_directory_path() / "telbrix-make-seeds";

    // Block codec: compressed blocks of real data, and the data themselves.
    const std::vector<Bytes> samples = {Sample(40), Sample(600), Sample(5000), Bytes(300, 0xEE),
                                        Text("abcabcabcabcabcabcabcabcabc\xEF\xEF\xEF\xEF\xEF")};
    int n = 0;
    for (const Bytes& s : samples) {
        Bytes encoded;
        if (telbrix::CompressBlock(s, encoded)) {
            // Capacity byte first (built by hand: GCC 12 misreads an insert
            // after a one-element initializer list at -O2 as out of bounds).
            Bytes seed(encoded.size() + 1);
            seed[0] = 0x80;
            std::copy(encoded.begin(), encoded.end(), seed.begin() + 1);
            Save(corpus / "expand", "block" + std::to_string(n), seed);
            seed[0] = 0x05; // a small output buffer
            Save(corpus / "expand", "small" + std::to_string(n), seed);
        }
        Save(corpus / "roundtrip", "data" + std::to_string(n), s);
        ++n;
    }

    // Cipher: key length, key, mode, IV length, IV, 16-bit length, data.
    const std::string key = "fuzzing-key-1";
    for (std::uint8_t mode = 0; mode < 3; ++mode) {
        Bytes seed(key.begin(), key.end());
        seed.insert(seed.begin(), static_cast<std::uint8_t>(key.size()));
        seed.push_back(mode);
        seed.push_back(8);
        for (char c : std::string("ivector!"))
            seed.push_back(static_cast<std::uint8_t>(c));
        seed.push_back(100);
        seed.push_back(0);
        const Bytes data = Sample(100);
        seed.insert(seed.end(), data.begin(), data.end());
        Save(corpus / "crypto", "mode" + std::to_string(mode), seed);
    }

    // Restore: stored, compressed, encrypted, several volumes, redirected.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"C:\\DATA\\A.TXT", Sample(700)},
        {"C:\\DATA\\SUB\\B.BIN", Bytes(50, 7)},
        {"D:\\EMPTY.TXT", {}},
        {"C:\\DATA\\\xC4RGER.TXT", Text("umlaut")}};
    telbrix::TWriterOptions stored;
    Save(corpus / "restore", "stored", ArchiveSeed(work, 0x00, stored, files));
    Save(corpus / "restore", "redirected", ArchiveSeed(work, 0x02, stored, files));
    Save(corpus / "restore", "planted", ArchiveSeed(work, 0x40, stored, files));
    telbrix::TWriterOptions compressed;
    compressed.Compress = true;
    compressed.BlockSize = 256;
    Save(corpus / "restore", "compressed", ArchiveSeed(work, 0x00, compressed, files));
    telbrix::TWriterOptions encrypted;
    encrypted.Key = key;
    encrypted.Compress = true;
    encrypted.BlockSize = 256;
    Save(corpus / "restore", "encrypted", ArchiveSeed(work, 0x01, encrypted, files));
    telbrix::TWriterOptions split = compressed;
    split.VolumeSize = telbrix::TArchiveWriter::LargestRecord(split);
    Save(corpus / "restore", "volumes", ArchiveSeed(work, 0x06, split, files));

    // Self-extractor: a small stand-in stub, magic, record, archive, offset.
    telbrix::TSfxSettings settings;
    settings.SFXTitle = "Seed";
    settings.UserComment = "line one\r\nline two";
    const Bytes stub = Sample(64);
    const auto record = telbrix::EncodeSfxRecord(settings);
    Bytes sfx = stub;
    sfx.insert(sfx.end(), telbrix::SfxMagic.begin(), telbrix::SfxMagic.end());
    sfx.insert(sfx.end(), record.begin(), record.end());
    const Bytes archive = ArchiveSeed(work, 0, stored, {{"C:\\A.TXT", Text("hello")}});
    sfx.insert(sfx.end(), archive.begin() + 1, archive.end());
    std::uint8_t word[4];
    telbrix::WriteLE32(word, static_cast<std::uint32_t>(stub.size()));
    sfx.insert(sfx.end(), word, word + 4);
    Save(corpus / "sfx_trailer", "valid", sfx);
    Save(corpus / "sfx_trailer", "cut", Bytes(sfx.begin(), sfx.end() - 600));

    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
