/*
 * Tests how _Wave reads a recording's header from local files. It checks which layouts are refused
 * and with what error text, which are accepted, what records it keeps, and how it derives the
 * duration. Each case builds bytes by hand or with the wavefiles helpers, writes them with
 * WriteRecording and names the file with SetFileName. The results are checked right after that
 * call, so a local file's header is read before it returns. kHead, kFmt and Extensible are shared
 * by the refused, accepted and duration cases.
 */
#include "zemWaveLib/wave.h"
#include "wavefiles.h"

#include <gmock/gmock.h>

using namespace wavetest;

namespace {

// A RIFF length field of 0 does not by itself refuse a file: the accepted extensible PCM duration
// case starts with this same head.
const std::string kHead = "RIFF" + U32(0) + "WAVE";
const std::string kFmt = "fmt " + U32(16) + Fmt(1, 1, 8000, 16);
// Compared exactly with GetLastError, so this text must match what the library reports, spelling
// included.
const std::string kDouble = "Invalid Header. Double chuncks detected!";
// WAVE_FORMAT_EXTENSIBLE around 16-bit mono: cbSize 22, valid bits, channel mask, subformat.
std::string Extensible(const std::string& subformat)
{
    // The size works out as 16 base bytes, 2 for cbSize and 22 of extension (2 valid bits, 4 mask,
    // 16 subformat) = 40. The subformat passed in must therefore be exactly 16 bytes.
    return "fmt " + U32(40) + Fmt(0xFFFE, 1, 8000, 16) + U16(22) + U16(16) + U32(4) + subformat;
}
// A two-byte format tag plus these 14 bytes makes the 16-byte subformat. The length is given
// because the text holds NUL bytes.
const std::string kGuidTail = std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);

TEST(WaveHeader, RefusedFilesSayWhyAndKeepNoRecords)
{
    // A fresh folder makes sure no file of this name exists.
    const std::string missing = zemtest::NewFolder("x") + "/missing.wav";
    const struct {
        const char* what;
        std::string bytes;  // written to a file unless the case names a path
        std::string error;  // "L:n": the numbered text "<source> (L:n)"
        // Empty means the bytes are written to a new file and that path is named instead.
        std::string path = {};
    } cases[] = {
        {"empty file", "", "L:606"},
        {"three bytes", "RIF", "L:606"},
        {"not RIFF", "RIFX" + U32(100) + "WAVE", "L:611"},
        {"length cut", "RIFF" + U16(16), "L:622"},
        {"form type cut", "RIFF" + U32(100) + "WA", "L:642"},
        {"not WAVE", "RIFF" + U32(100) + "AVI " + kFmt, "L:647"},
        {"known chunk size cut", kHead + "fmt " + U16(16), "L:667"},
        {"data size cut", kHead + kFmt + "data", "L:667"},
        {"fmt data cut", kHead + "fmt " + U32(16) + U16(1) + U16(1), "L:689"},
        {"ksti larger than the file", kHead + kFmt + "ksti" + U32(0x7ffffff0) + "<x/>", "L:689"},
        {"zemp larger than the file", kHead + "zemp" + U32(100) + U16(1) + U16(48), "L:689"},
        {"fact ends past 4 GiB", kHead + "fact" + U32(0xffffffff) + kFmt, "L:701"},
        {"unknown size cut", kHead + kFmt + "LIST" + U16(4), "L:715"},
        {"unknown ends past 4 GiB", kHead + "LIST" + U32(0xfffffff0) + kFmt, "L:722"},
        {"second fmt", kHead + kFmt + kFmt + "data" + U32(0), kDouble},
        {"second data", kHead + kFmt + "data" + U32(2) + "ab" + "data" + U32(0), kDouble},
        {"fmt under 16 bytes", kHead + "fmt " + U32(14) + Fmt(1, 1, 8000, 16).substr(0, 14),
         "Invalid Header. Format chunk too short!"},
        {"extensible MP3", kHead + Extensible(U16(0x55) + kGuidTail) + "data" + U32(2) + "ab", "Unknown file format"},
        {"extensible, a vendor's GUID", kHead + Extensible(U16(1) + std::string(14, '\x42')) + "data" + U32(2) + "ab",
         "Unknown file format"},
        {"missing file", "", "Error opening File '" + missing + "'\n", missing},
        {"folder", "", "Error opening File '/'\n", "/"},
    };
    for (const auto& c : cases) {
        _Wave wave;
        EXPECT_FALSE(wave.SetFileName(c.path.empty() ? WriteRecording(c.bytes) : c.path)) << c.what;
        // Numbered errors are matched only as any name ending in ".cpp" followed by the bracketed
        // tag. Every other error must match in full.
        if (c.error.rfind("L:", 0) == 0)
            EXPECT_THAT(wave.GetLastError(), testing::MatchesRegex(".+\\.cpp \\(" + c.error + "\\)")) << c.what;
        else
            EXPECT_EQ(wave.GetLastError(), c.error) << c.what;
        EXPECT_EQ(wave.GetState(), _Wave::kStateFailed) << c.what;
        // A refused file must leave no format record behind, even when the fmt chunk itself was
        // read before the failure.
        EXPECT_EQ(wave.GetFormat(), nullptr) << c.what << ": no partial records";
    }
}

TEST(WaveHeader, AcceptedLayouts)
{
    const std::string samples = Samples16({1, 2, 3, 4});
    const std::string fmt = Fmt(1, 1, 8000, 16);
    // Four 16-bit values, 8 bytes, as the zemp chunk's body.
    const std::string prompt = U16(1) + U16(2) + U16(7) + U16(9);
    const struct {
        const char* what;
        std::string bytes;
        uint32_t dataSize;  // 0: no data chunk
        bool hasPrompt;
    } cases[] = {
        {"plain", Pcm(1, 16, samples), 8, false},
        {"RIFF length minus 8", Riff({{"fmt ", fmt}, {"data", samples}}, 44), 8, false},
        // A reader that skipped a pad byte would see "ata\0" and miss the data chunk.
        {"odd unknown chunk, no pad", Riff({{"fmt ", fmt}, {"odd ", "abc"}, {"data", samples}}), 8, false},
        {"no data chunk", Riff({{"fmt ", fmt}}), 0, false},
        // A complete file: its data ends where the file does, whatever the size field claims.
        {"data larger than the file", Riff({{"fmt ", fmt}, {"data", samples, 100000}}), 8, false},
        {"data ends past 4 GiB", Riff({{"fmt ", fmt}, {"data", samples, 0xfffffff0}}), 8, false},
        {"18-byte fmt, fact, overview", Riff({{"fmt ", fmt + U16(0)}, {"fact", U32(4)}, {"zemp", prompt}, {"data", samples}}),
         8, true},
        {"overview larger than its size: dropped", Riff({{"fmt ", fmt}, {"zemp", U16(2) + U16(50)}, {"data", samples}}), 8,
         false},
    };
    for (const auto& c : cases) {
        _Wave wave;
        ASSERT_TRUE(wave.SetFileName(WriteRecording(c.bytes))) << c.what << ": " << wave.GetLastError();
        EXPECT_EQ(wave.GetState(), _Wave::kStateLoaded) << c.what;
        EXPECT_EQ(wave.GetDataSize(), c.dataSize) << c.what;
        // For a local file the loaded length is the whole file, header included, not just the data
        // chunk.
        EXPECT_EQ(wave.GetLoadedLength(), c.bytes.size()) << c.what;
        EXPECT_EQ(wave.GetPosition(), 0u) << c.what;
        EXPECT_EQ(wave.GetPrompt() != nullptr, c.hasPrompt) << c.what;
        char sample[2] = {};
        // The data bytes are 01 00 02 00 03 00 04 00. Seeking to byte 2 and reading 2 bytes gives
        // 02 00, so sample[0] is 2. With no data chunk both calls fail and sample stays zeroed.
        EXPECT_EQ(wave.Seek(2, false), c.dataSize > 0) << c.what;
        EXPECT_EQ(wave.Read(sample, 2), c.dataSize ? 2u : 0u) << c.what;
        EXPECT_EQ(sample[0], c.dataSize ? 2 : 0) << c.what;
    }
}

TEST(WaveHeader, RecordsHoldTheStoredChunksAndReadHeaderKeepsThePosition)
{
    const std::string text = "<m a=\"1\"/>\r\n";
    _Wave wave;
    ASSERT_TRUE(wave.SetFileName(WriteRecording(Riff({{"fmt ", Fmt(1, 2, 8000, 16)}, {"data", "abcdefgh"}, {"ksti", text}}))));
    {
        // GetFormat and GetMetadata hand out pointers into the wave's records, so they are read
        // while holding its lock.
        std::lock_guard lock(wave.GetLock());
        EXPECT_EQ(wave.GetFormatSize(), 16);
        EXPECT_EQ(wave.GetFormat()->nBlockAlign, 4);
        EXPECT_EQ(wave.GetFormat()->cbSize, 0) << "a 16-byte fmt is padded with zeros";
        EXPECT_EQ(std::string(wave.GetMetadata(), wave.GetMetadataSize()), text);
    }
    // ReadHeader reads the header again without moving the read position: it is 6 before the call
    // and 6 after.
    ASSERT_TRUE(wave.Seek(6, false));
    ASSERT_TRUE(wave.ReadHeader());
    EXPECT_EQ(wave.GetPosition(), 6u);
}

}  // namespace

// One length per recording: the frames of its whole blocks at its rate, rounded down; a file
// cut short counts only the whole blocks it holds.
TEST(WaveHeader, TheDurationIsTheDecodedFramesOfTheWholeBlocks)
{
    // One second of 16-bit mono at 8000 Hz: 8000 frames of 2 bytes, 16000 bytes.
    const std::string second(8000 * 2, '\0');
    // IMA ADPCM mono, 256-byte blocks of 505 frames, with the byte rate sox states.
    const std::string ima = "fmt " + U32(20) + Fmt(17, 1, 8000, 4, 4055, 256) + U16(2) + U16(505);
    const struct {
        const char* what;
        std::string bytes;
        uint32_t ms;
    } cases[] = {
        {"16-bit PCM", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", second}}), 1000},
        {"a byte rate below the real one", Riff({{"fmt ", Fmt(1, 1, 8000, 16, 4000)}, {"data", second}}), 1000},
        {"PCM cut in a frame", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", second}}).substr(0, 44 + 8001), 500},
        {"extensible PCM", kHead + Extensible(U16(1) + kGuidTail) + "data" + U32(16000) + second, 1000},
        // 100 blocks: 50500 frames, 6312.5 ms; the byte rate would say 6313.
        {"IMA ADPCM", kHead + ima + "data" + U32(25600) + std::string(25600, '\0'), 6312},
        {"IMA ADPCM cut in its last block", kHead + ima + "data" + U32(25600) + std::string(25500, '\0'), 6249},
    };
    for (const auto& c : cases) {
        _Wave wave;
        ASSERT_TRUE(wave.SetFileName(WriteRecording(c.bytes))) << c.what << ": " << wave.GetLastError();
        // Worked cuts: PCM with 8001 data bytes holds 4000 whole frames, which is 500 ms. IMA
        // ADPCM with 25500 bytes holds 99 whole 256-byte blocks, and 99 × 505 = 49995 frames,
        // which is 6249.375 ms, rounded down to 6249.
        EXPECT_EQ(wave.GetDurationMs(), c.ms) << c.what;
    }
}
