// _Wave::ReadHeader: the walk over the chunk list of a recording file.
#include "zemWaveLib/wave.h"

#include "base/littleendian.h"
#include "base/paths.h"
#include "base/riff.h"
#include "base/trace.h"
#include "codec/codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace {

using ChunkSet = std::array<std::unique_ptr<WaveChunk>, _Wave::kSlotCount>;

// Header failures are told apart by a fixed number after the reader's source name.
enum HeaderFault : int {
    // Each fault has its own fixed number, which FaultText appends to the source name, so changing
    // a number changes the reported text.
    kShortRiffId = 606,
    kNotRiff = 611,
    kShortRiffLength = 622,
    kShortFormType = 642,
    kNotWave = 647,
    kShortKnownSize = 667,
    kShortChunkData = 689,
    kKnownSkipFailed = 701,
    kShortUnknownSize = 715,
    kUnknownChunkFailed = 722,
};

// WaveChunk stores offsets and sizes in 32 bits, so positions past this value are clamped or
// refused.
constexpr uint64_t kMaxOffset = std::numeric_limits<uint32_t>::max();
// A "fmt " chunk of fewer than 16 bytes is refused in both ReadHeader and CheckHeader.
constexpr uint32_t kFormatMinimum = 16;

constexpr std::string_view SourceName()
{
    // Trims __FILE__ to the part from "zemWaveLib/", giving fault texts such as
    // "zemWaveLib/waveheader.cpp (L:611)"; the whole path is kept when the folder is not in it.
    constexpr std::string_view path = __FILE__;
    constexpr size_t folder = path.rfind("zemWaveLib/");
    return folder == std::string_view::npos ? path : path.substr(folder);
}

std::string FaultText(HeaderFault fault)
{
    return std::string(SourceName()) + " (L:" + std::to_string(fault) + ")";
}

int SlotOf(const std::array<char, 4>& id)
{
    // Returns -1 for an id that matches no slot; callers treat that chunk as one to skip.
    for (int slot = 0; slot < _Wave::kSlotCount; ++slot) {
        if (std::memcmp(id.data(), _Wave::ChunkId(static_cast<_Wave::Slot>(slot)).data(), 4) == 0)
            return slot;
    }
    return -1;
}

bool KeepsData(int slot)
{
    // Only these three slots keep a copy of their bytes; "fact" and "data" records hold only an
    // offset and a size.
    return slot == _Wave::kSlotFormat || slot == _Wave::kSlotPrompt || slot == _Wave::kSlotMetadata;
}

// An overview must hold its own channel and point counts, or a drawing would read past it.
bool OverviewFits(const WaveChunk& chunk)
{
    if (chunk.size < 4)
        return false;
    const uint16_t channels = zem::ReadLe16(chunk.data.data());
    const uint16_t points = zem::ReadLe16(chunk.data.data() + 2);
    // The product is taken in 64 bits so it cannot overflow; example: 2 channels of 100 points
    // need 4 + 400 = 404 bytes, and 0 channels never fit.
    return channels > 0 && 4 + uint64_t{2} * channels * points <= chunk.size;
}

// The record of a chunk, without its data.
std::unique_ptr<WaveChunk> RecordOf(const zem::RiffChunk& found)
{
    auto chunk = std::make_unique<WaveChunk>();
    chunk->id = found.id;
    chunk->size = found.size;
    // Clamped so the record stays within 32 bits; the callers then refuse records that end beyond
    // kMaxOffset.
    chunk->offset = static_cast<uint32_t>(std::min(found.offset, kMaxOffset));
    return chunk;
}

// Walks the chunks from the start of the file; reads at offsets, so the file position stays.
class HeaderWalk {
public:
    HeaderWalk(zem::File& file, const std::string& path) : file_(file), path_(path) {}

    bool Run();

    ChunkSet chunks;
    uint32_t riffLength = 0;
    uint32_t fileLength = 0;
    std::string error;

private:
    bool Fail(HeaderFault fault)
    {
        error = FaultText(fault);
        return false;
    }
    bool ReadKnown(int slot, zem::RiffReader::Step step, const zem::RiffChunk& found,
                   const zem::RiffReader& riff);

    zem::File& file_;
    const std::string& path_;
    // A slot is marked even when its record is later dropped, so a second chunk with the same id
    // still fails.
    bool seen_[_Wave::kSlotCount] = {};
};

bool HeaderWalk::Run()
{
    uint64_t size = 0;
    if (const int err = file_.GetSize(size); err != 0) {
        error = "Error " + std::to_string(err) + " opening file '" + path_ + "'!\n";
        return false;
    }
    // Files larger than kMaxOffset are treated as kMaxOffset bytes long.
    fileLength = static_cast<uint32_t>(std::min<uint64_t>(size, kMaxOffset));
    zem::RiffReader riff(
        [this](uint64_t offset, void* out, size_t count) {
            size_t done = 0;
            file_.ReadAt(offset, out, count, done);
            // Returns the count actually read, so a short read shows up as fewer bytes than asked
            // for.
            return done;
        },
        fileLength, zem::RiffPad::WhereFound);

    zem::RiffHead head;
    const size_t got = riff.ReadHead(head);
    // Checked in order of position: with fewer than 4 bytes there is no id; then the id is
    // compared; below 8 there is no length; below 12 there is no form type. A 6-byte file starting
    // "RIFF" gives kShortRiffLength.
    if (got < 4)
        return Fail(kShortRiffId);
    if (std::memcmp(head.id.data(), "RIFF", 4) != 0)
        return Fail(kNotRiff);
    if (got < 8)
        return Fail(kShortRiffLength);
    // Stored before the form type is checked, and ReadHeader copies it to riffLength_ even when
    // the walk fails.
    riffLength = head.length;
    if (got < 12)
        return Fail(kShortFormType);
    if (std::memcmp(head.form.data(), "WAVE", 4) != 0)
        return Fail(kNotWave);

    zem::RiffChunk chunk;
    for (;;) {
        const zem::RiffReader::Step step = riff.Next(chunk);
        // The end of the list returns true whatever records were found; callers check for "fmt "
        // and "data" themselves.
        if (step == zem::RiffReader::Step::End)
            return true;
        const int slot = SlotOf(chunk.id);
        if (slot >= 0) {
            if (!ReadKnown(slot, step, chunk, riff))
                return false;
        } else if (step == zem::RiffReader::Step::Cut) {
            return Fail(kShortUnknownSize);
        } else if (chunk.End() > kMaxOffset) {
            return Fail(kUnknownChunkFailed);
        }
    }
}

bool HeaderWalk::ReadKnown(int slot, zem::RiffReader::Step step, const zem::RiffChunk& found,
                           const zem::RiffReader& riff)
{
    // Checked before the Cut test, so a truncated duplicate reports the duplicate.
    if (seen_[slot]) {
        error = "Invalid Header. Double chuncks detected!";
        return false;
    }
    seen_[slot] = true;
    if (step == zem::RiffReader::Step::Cut)
        return Fail(kShortKnownSize);

    std::unique_ptr<WaveChunk> chunk = RecordOf(found);
    if (slot == _Wave::kSlotData)
        chunk->size = found.HeldSize(fileLength);  // the file is complete when its header is read
    if (!KeepsData(slot)) {
        // A chunk that is skipped must still end within 32 bits so that the walk can pass it.
        if (chunk->offset + uint64_t{chunk->size} > kMaxOffset)
            return Fail(kKnownSkipFailed);
        chunks[slot] = std::move(chunk);
        return true;
    }

    if (slot == _Wave::kSlotFormat && found.size < kFormatMinimum) {
        error = "Invalid Header. Format chunk too short!";
        return false;
    }
    // The size comes from the file: never allocate more than the file can still hold.
    if (found.End() > fileLength)
        return Fail(kShortChunkData);
    // "fmt " gets room for a full zem::WAVEFORMATEX, and one more zero byte follows every copy.
    const size_t room = slot == _Wave::kSlotFormat ? std::max<size_t>(found.size, sizeof(zem::WAVEFORMATEX)) : found.size;
    chunk->data.assign(room + 1, 0);
    // Reads by offset, which keeps the file position.
    if (riff.Read(found.offset, chunk->data.data(), found.size) != found.size)
        return Fail(kShortChunkData);

    if (slot == _Wave::kSlotPrompt && !OverviewFits(*chunk)) {
        zem::Trace("Overview chunk of '%s' does not fit its size; ignored", path_.c_str());
        // The overview is dropped but the walk goes on; its seen_ mark remains.
        return true;
    }
    chunks[slot] = std::move(chunk);
    return true;
}

// A WAVE_FORMAT_EXTENSIBLE header whose subformat nothing here decodes: taken, the
// recording would be shown as loaded and stay silent.
bool RefusedFormat(const ChunkSet& chunks)
{
    const WaveChunk* fmt = chunks[_Wave::kSlotFormat].get();
    // Only WAVE_FORMAT_EXTENSIBLE is tested; other tags pass here, and the decoder opened for the
    // test is discarded.
    if (!fmt || zem::ReadLe16(fmt->data.data()) != zem::WAVE_FORMAT_EXTENSIBLE)
        return false;
    const auto format = zem::WaveFormat::FromBytes(std::span<const uint8_t>(fmt->data.data(), fmt->size));
    std::unique_ptr<zem::codec::Stream> decoder;
    return !format || zem::codec::OpenDecoder(*format, decoder) != zem::MMSYSERR_NOERROR;
}

}  // namespace

bool _Wave::ReadHeader()
{
    std::lock_guard guard(lock_);
    // The records are dropped before anything is read, so every failure below leaves none.
    ++headerGeneration_;
    for (auto& chunk : chunks_)
        chunk.reset();

    // The local copy of an address is read when one exists.
    const std::string path = localName_.empty() ? fileName_ : localName_;
    // A file that is already open is reused as it is.
    if (!file_.IsOpen() && file_.Open(zem::MapPath(path), zem::File::Mode::Read) != 0) {
        lastError_ = "Error opening File '" + path + "'\n";
        return false;
    }
    HeaderWalk walk(file_, path);
    const bool ok = walk.Run();
    // Both lengths are stored even when the walk fails.
    loadedLength_ = walk.fileLength;
    riffLength_ = walk.riffLength;
    if (!ok) {
        lastError_ = walk.error;
        return false;
    }
    if (RefusedFormat(walk.chunks)) {
        lastError_ = "Unknown file format";
        return false;
    }
    // The records are replaced all at once, under the lock.
    chunks_ = std::move(walk.chunks);
    return true;
}

bool _Wave::CheckHeader(const uint8_t* bytes, size_t count, HeaderRecords& found, bool wholeFile)
{
    // Reset first, so a false result never carries records from an earlier call.
    found = HeaderRecords{};
    zem::RiffReader riff = zem::RiffReader::OverBytes(bytes, count, zem::RiffPad::WhereFound);
    zem::RiffHead head;
    // The 12 bytes of the RIFF header alone are not enough; at least one more byte is needed.
    if (count <= 12 || riff.ReadHead(head) < 12 || !head.Is("RIFF", "WAVE"))
        return false;
    found.riffLength = head.length;
    const auto complete = [&found] {
        return found.chunks[kSlotFormat] && found.chunks[kSlotData] && !RefusedFormat(found.chunks);
    };

    // 64-bit positions: a size near 4 GB must step past the end, never wrap around.
    const uint64_t end = count;
    zem::RiffChunk chunk;
    for (;;) {
        const zem::RiffReader::Step step = riff.Next(chunk);
        // An id, and at least one byte after it.
        if (step == zem::RiffReader::Step::End || chunk.offset - 4 >= end)
            return false;
        // When an id is present but its size is not, a known chunk means its record is missing,
        // while an unknown one ends the check with whatever was found so far.
        const int slot = SlotOf(chunk.id);
        // A size, and at least one byte after it.
        if (step == zem::RiffReader::Step::Cut || chunk.offset >= end)
            return slot < 0 && complete();

        // Unknown chunks are stepped over; "fact" and "data" get an offset and size record only.
        if (slot < 0 || !KeepsData(slot)) {
            if (slot >= 0)
                found.chunks[slot] = RecordOf(chunk);
            if (slot == kSlotData && wholeFile)
                found.chunks[slot]->size = chunk.HeldSize(count);
            // A chunk running to or past the last byte ends the check. Example: with 4096 bytes
            // received and "data" at offset 44 claiming 1000000 bytes, the result is true once
            // "fmt " has been found.
            if (chunk.End() >= end)
                return complete();
            continue;
        }

        // A kept chunk must be here whole, with more bytes after it to go on with.
        if (chunk.End() >= end)
            return false;
        // A short "fmt " fails here, just as it does in ReadHeader.
        if (slot == kSlotFormat && chunk.size < kFormatMinimum)
            return false;
        auto record = RecordOf(chunk);
        const size_t room =
            slot == kSlotFormat ? std::max<size_t>(chunk.size, sizeof(zem::WAVEFORMATEX)) : chunk.size;
        record->data.assign(room + 1, 0);
        // chunk.End() < end was checked, so all size bytes lie within count.
        std::memcpy(record->data.data(), bytes + chunk.offset, chunk.size);
        // An overview that does not fit clears the slot, including a record stored there earlier.
        if (slot == kSlotPrompt && !OverviewFits(*record))
            found.chunks[slot].reset();
        else
            found.chunks[slot] = std::move(record);
    }
}
