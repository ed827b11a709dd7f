/*
 * Opens a recording, holds its chunk records and answers questions about them under lock_.
 * SetFileName reads a local file at once through ReadHeader; for an http:/https: address it
 * reserves a temporary local copy and hands the header download to the loader thread by message.
 * Close ends that thread before freeing the file, the temporary copy and the records, and bumps
 * both generation counters so that work already under way can see the change. The remaining
 * accessors take lock_ and derive sizes, durations and byte/ms conversions from the "fmt " and
 * "data" records. The callback runs under callbackLock_, which SetCallback also takes.
 */
#include "zemWaveLib/wave.h"

#include "ZemBaseLib/muldiv.h"
#include "zemWaveLib/waveloader.h"

#include "base/tempname.h"
#include "codec/codec.h"
#include "base/trace.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <exception>
#include <span>
#include <strings.h>
#include <unistd.h>
#include <utility>

const std::array<char, 4>& _Wave::ChunkId(Slot slot)
{
    // The order must match the Slot enum, because ids[slot] is looked up by slot number and SlotOf
    // in waveheader.cpp walks these ids to map a chunk id back to its slot.
    static const std::array<std::array<char, 4>, kSlotCount> ids = {{
        {'f', 'm', 't', ' '},
        {'f', 'a', 'c', 't'},
        {'z', 'e', 'm', 'p'},
        {'d', 'a', 't', 'a'},
        {'k', 's', 't', 'i'},
    }};
    return ids[slot];
}

namespace {

// Where local copies of downloads go when TMP names no folder.
constexpr const char* kDownloadFolder = "C:\\temp1";

}  // namespace

_Wave::_Wave() = default;

_Wave::~_Wave()
{
    // SetCallback waits on callbackLock_, which Notify holds while a callback runs, so once this
    // returns no callback is running and none follows.
    SetCallback(nullptr, 0, 0);
    state_ = kStateNone;
    if (OnLoaderThread()) {
        // Its own thread cannot wait for itself, and must not run on in a freed recording.
        zem::Trace("A recording was destroyed by its own loader thread");
        std::terminate();
    }
    Close();
}

void _Wave::SetCallback(WaveLoadCallback callback, uint32_t flags, uintptr_t user)
{
    // Flags 0 still store the callback, but Notify calls only when the flags equal
    // kCallbackFunction, so 0 switches calls off.
    if (flags != 0 && flags != kCallbackFunction)
        return;
    // callbackLock_ is recursive, so a callback may call SetCallback on its own thread without
    // deadlocking.
    std::lock_guard guard(callbackLock_);
    callback_ = callback;
    callbackFlags_ = flags;
    callbackUser_ = user;
}

void _Wave::SetDownloadSettings(const WaveDownloadSettings& settings)
{
    std::lock_guard guard(lock_);
    downloadSettings_ = settings;
}

void _Wave::Notify(uint32_t state)
{
    std::lock_guard guard(callbackLock_);
    if (!callback_ || callbackFlags_ != kCallbackFunction)
        return;
    // Exceptions are caught here so none leaves through the loader thread's function, where an
    // uncaught exception would end the program.
    try {
        callback_(this, state, callbackUser_);
    } catch (const std::exception& e) {
        zem::Trace("Wave callback failed: %s", e.what());
    } catch (...) {
        zem::Trace("Wave callback failed");
    }
}

bool _Wave::IsAddress(const std::string& name)
{
    // Compares the prefix without regard to case, so "HTTPS:x" counts and "ftp:x" does not; a
    // shorter name stops at its terminating zero and compares unequal.
    return strncasecmp(name.c_str(), "http:", 5) == 0 || strncasecmp(name.c_str(), "https:", 6) == 0;
}

void _Wave::SetLastError(std::string text)
{
    std::lock_guard guard(lock_);
    lastError_ = std::move(text);
}

std::string _Wave::GetLastError() const
{
    std::lock_guard guard(lock_);
    return lastError_;
}

bool _Wave::SetFileName(const std::string& name)
{
    {
        std::lock_guard guard(lock_);
        // fileName_ is cleared only by Close, so a second name is refused and lastError_ names the
        // current one.
        if (!fileName_.empty()) {
            lastError_ = "FileName already set (" + fileName_ + ")";
            return false;
        }
    }
    // Starts from a clean recording: any loader thread ended, the file and records dropped, state
    // 0.
    Close();
    if (IsAddress(name))
        return OpenAddress(name);
    {
        std::lock_guard guard(lock_);
        fileName_ = name;
    }
    // On failure fileName_ stays set, so naming the recording again needs Close first.
    if (!ReadHeader()) {
        state_ = kStateFailed;
        return false;
    }
    state_ = kStateLoaded;
    // The state is stored before the callback runs, so a callback that reads GetState sees 36;
    // this call runs on the caller's thread.
    Notify(kStateLoaded);
    return true;
}

bool _Wave::OpenAddress(const std::string& name)
{
    // A loader that cannot start leaves no temporary file reserved and no name stored.
    if (!StartLoader()) {
        state_ = kStateFailed;
        return false;
    }
    // Reserved at once, so two recordings never share a local copy.
    const std::string localName = zem::CreateTempFile("qmf", ".tmp", kDownloadFolder);
    // errno is copied straight away, before the lock and later calls can change it.
    const int error = errno;
    {
        std::lock_guard guard(lock_);
        // Both names are stored before the header message is posted, so the loader finds them when
        // it takes the message.
        fileName_ = name;
        localName_ = localName;
    }
    if (localName.empty()) {
        zem::Trace("No temporary file for '%s': %s", name.c_str(), std::strerror(error));
        state_ = kStateFailed;
        return false;
    }
    // The result only says whether the message was posted; the header result follows on the loader
    // thread through state changes and the callback.
    return PostToLoader(WM_WAVE_HEADER);
}

void _Wave::Close()
{
    // Marked first, so that the download ended here reports nothing more; then the loader
    // must be gone before what it uses is freed.
    {
        std::lock_guard guard(lock_);
        ++nameGeneration_;
    }
    // Called without lock_ held, because the loader thread takes lock_ and waiting for it while
    // holding the lock would deadlock.
    StopLoader();
    std::lock_guard guard(lock_);
    file_.Close();
    if (!localName_.empty()) {
        // A copy that is already gone (ENOENT) is no error; other failures are only traced.
        if (unlink(localName_.c_str()) != 0 && errno != ENOENT)
            zem::Trace("Cannot delete '%s': %s", localName_.c_str(), std::strerror(errno));
        localName_.clear();
    }
    for (auto& chunk : chunks_)
        chunk.reset();
    // Lets work that ran without the lock see that the records it read were replaced.
    ++headerGeneration_;
    fileName_.clear();
    riffLength_ = 0;
    loadedLength_ = 0;
    state_ = kStateNone;
}

void _Wave::ReplaceChunk(Slot slot, std::unique_ptr<WaveChunk> chunk)
{
    // The old record is destroyed when the function returns, after the guard's scope has ended, so
    // it is freed outside lock_.
    std::unique_ptr<WaveChunk> old;
    {
        std::lock_guard guard(lock_);
        old = std::exchange(chunks_[slot], std::move(chunk));
    }
}

std::string _Wave::PlayablePathLocked() const
{
    // For an address this is the local copy, which is empty until one is reserved.
    return IsAddress(fileName_) ? localName_ : fileName_;
}

std::string _Wave::GetPlayablePath() const
{
    std::lock_guard guard(lock_);
    return PlayablePathLocked();
}

bool _Wave::HeaderValidLocked() const
{
    // Bit 4 is set in states 4, 12, 20 and 36 but not in 1 or 2, so a header download in progress
    // or a failure never counts as valid.
    return (state_.load() & kStateValidBit) && chunks_[kSlotFormat] && chunks_[kSlotData];
}

const zem::WAVEFORMATEX* _Wave::FormatLocked() const
{
    const WaveChunk* chunk = chunks_[kSlotFormat].get();
    // The data vector holds at least sizeof(zem::WAVEFORMATEX) bytes, zero-padded, so fields
    // beyond a 16-byte chunk read as 0.
    return chunk ? reinterpret_cast<const zem::WAVEFORMATEX*>(chunk->data.data()) : nullptr;
}

const zem::WAVEFORMATEX* _Wave::UsableFormatLocked() const
{
    const zem::WAVEFORMATEX* format = FormatLocked();
    // A zero block alignment or byte rate would become a divisor in the conversions below.
    if (!format || format->nBlockAlign == 0 || format->nAvgBytesPerSec == 0)
        return nullptr;
    return format;
}

double _Wave::GetLoadPercent() const
{
    std::lock_guard guard(lock_);
    if (!chunks_[kSlotFormat] || !chunks_[kSlotData])
        return 0.0;
    const uint32_t riffLength = riffLength_.load();
    // With no length in the header there is nothing to divide by; only a complete download reports
    // 100.
    if (riffLength == 0)
        return state_.load() == kStateLoaded ? 100.0 : 0.0;
    // For example, 500000 of 1000000 bytes gives 50.0; 1200000 loaded would give 120 and is capped
    // at 100.
    const double percent = loadedLength_.load() * 100.0 / riffLength;
    return percent >= 100.0 ? 100.0 : percent;
}

uint32_t _Wave::GetDataSize() const
{
    std::lock_guard guard(lock_);
    return HeaderValidLocked() ? chunks_[kSlotData]->size : 0;
}

uint32_t _Wave::GetDurationMs() const
{
    std::lock_guard guard(lock_);
    if (!HeaderValidLocked())
        return 0;
    const WaveChunk& fmt = *chunks_[kSlotFormat];
    const WaveChunk& data = *chunks_[kSlotData];
    const std::optional<zem::WaveFormat> format =
        zem::WaveFormat::FromBytes(std::span<const uint8_t>(fmt.data.data(), fmt.size));
    if (!format || format->samplesPerSec == 0)
        return 0;
    uint64_t bytes = data.size;
    // A complete file cut short holds less than its header states; a download still
    // growing is taken at its word.
    if (state_.load() == kStateLoaded) {
        const uint64_t held = loadedLength_.load();
        // Example: data offset 44, stated size 100000, loaded length 40044 gives held - offset =
        // 40000 bytes; a loaded length at or below the offset gives 0.
        bytes = std::min<uint64_t>(bytes, held > data.offset ? held - data.offset : 0);
    }
    if (!zem::codec::PlayableFormat(*format))
        return 0;
    // Asked for on every tick of every recording; the count opens a decoder, so it is kept
    // for as long as the format and the data's size stay the same.
    const std::span<const uint8_t> formatBytes(fmt.data.data(), fmt.size);
    // bytes starts at UINT64_MAX, so the first call always counts; after that, a change in either
    // the format bytes or the byte count counts again.
    if (decodedFor_.bytes != bytes || !std::ranges::equal(decodedFor_.format, formatBytes))
        decodedFor_ = {{formatBytes.begin(), formatBytes.end()}, bytes, zem::codec::DecodedFrames(*format, bytes)};
    const uint64_t frames = decodedFor_.frames;
    // Example: 16000 bytes at 8000 bytes per second gives 2000 ms.
    if (frames == 0 && bytes > 0) {
        // No decoder here: the stated byte rate is all there is.
        const zem::WAVEFORMATEX* usable = UsableFormatLocked();
        return usable ? MulDivRound(static_cast<uint32_t>(bytes), 1000, usable->nAvgBytesPerSec) : 0;
    }
    // Example: 44100 frames at 22050 Hz gives 2000 ms; integer division turns 44099 frames into
    // 1999 ms.
    return static_cast<uint32_t>(frames * 1000 / format->samplesPerSec);
}

const zem::WAVEFORMATEX* _Wave::GetFormat() const
{
    std::lock_guard guard(lock_);
    return FormatLocked();
}

uint16_t _Wave::GetFormatSize() const
{
    std::lock_guard guard(lock_);
    const WaveChunk* chunk = chunks_[kSlotFormat].get();
    return chunk ? static_cast<uint16_t>(chunk->size) : 0;
}

const char* _Wave::GetMetadata() const
{
    std::lock_guard guard(lock_);
    const WaveChunk* chunk = chunks_[kSlotMetadata].get();
    return chunk ? reinterpret_cast<const char*>(chunk->data.data()) : nullptr;
}

uint16_t _Wave::GetMetadataSize() const
{
    std::lock_guard guard(lock_);
    const WaveChunk* chunk = chunks_[kSlotMetadata].get();
    return chunk ? static_cast<uint16_t>(chunk->size) : 0;
}

const uint8_t* _Wave::GetPrompt() const
{
    std::lock_guard guard(lock_);
    const WaveChunk* chunk = chunks_[kSlotPrompt].get();
    return chunk ? chunk->data.data() : nullptr;
}

uint32_t _Wave::MsToBytes(uint32_t ms) const
{
    std::lock_guard guard(lock_);
    const zem::WAVEFORMATEX* format = UsableFormatLocked();
    // Both the valid bit and a usable format are needed; example: at 176400 bytes per second,
    // MsToBytes(1500) gives 264600.
    if (!(state_.load() & kStateValidBit) || !format)
        return 0;
    return MulDivRound(ms, format->nAvgBytesPerSec, 1000);
}

uint32_t _Wave::BytesToMs(uint32_t bytes) const
{
    std::lock_guard guard(lock_);
    const zem::WAVEFORMATEX* format = UsableFormatLocked();
    if (!(state_.load() & kStateValidBit) || !format)
        return 0;
    // Inverse of MsToBytes: 264600 bytes at 176400 bytes per second gives 1500 ms.
    return MulDivRound(bytes, 1000, format->nAvgBytesPerSec);
}
