/*
 * Maps driver ids to entries of AllDrivers and wraps a BlockCoder in a Stream that converts whole
 * blocks between two formats. OpenStream chooses the coder from a given driver, from the PCM
 * converter, or from the first driver that accepts the pair. The decoder helpers first turn a
 * stated recording format into a playable one with PlayableFormat. They then open a stream from it
 * to 16-bit PCM of the same rate and channel count. DecodedFrames opens such a stream only to read
 * its block sizes.
 */
#include "codec/codec.h"

#include "codec/driver.h"

#include <algorithm>
#include <vector>

namespace zem::codec {
namespace {

const Driver* FindById(DriverId id)
{
    const auto& drivers = AllDrivers();
    // Ids are 1-based positions in AllDrivers. With four drivers, id 4 gives drivers[3], while 0
    // and 5 give null.
    if (id == 0 || id > drivers.size())
        return nullptr;
    return drivers[id - 1];
}

bool IsDescribed(const WaveFormat& f)
{
    // A zero block alignment would later be a divisor, as in DecodedFrames, so OpenStream refuses
    // such a format up front.
    return f.channels != 0 && f.samplesPerSec != 0 && f.blockAlign != 0;
}

}  // namespace

std::vector<DriverId> EnumerateDrivers()
{
    // Position plus one, so every id here resolves through FindById and none is 0.
    std::vector<DriverId> ids(AllDrivers().size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<DriverId>(i + 1);
    return ids;
}

MMRESULT GetDriverDetails(DriverId driver, DriverDetails& out)
{
    const Driver* d = FindById(driver);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    out.shortName = d->ShortName();
    out.longName = d->LongName();
    out.formatTag = d->FormatTag();
    return MMSYSERR_NOERROR;
}

MMRESULT EnumerateFormats(DriverId driver, const std::function<bool(const WaveFormat&)>& callback)
{
    const Driver* d = FindById(driver);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    // A false from the callback only stops the walk; the result is still success.
    for (const WaveFormat& format : d->Formats())
        if (!callback(format))
            break;
    return MMSYSERR_NOERROR;
}

Stream::Stream(const WaveFormat& source, const WaveFormat& target,
               std::unique_ptr<BlockCoder> coder)
    : source_(source), target_(target), coder_(std::move(coder))
{
}

Stream::~Stream() = default;

size_t Stream::SourceBlockBytes() const
{
    return coder_->SourceBlockBytes();
}

size_t Stream::TargetBlockBytes() const
{
    return coder_->TargetBlockBytes();
}

size_t Stream::TargetSize(size_t sourceBytes, bool end) const
{
    // With 100-byte source blocks and 400-byte target blocks, 250 bytes give 2 blocks, or 800
    // bytes. With end set and a PCM source, the 50-byte tail counts as a third block, giving 1200.
    size_t blocks = sourceBytes / SourceBlockBytes();
    if (end && source_.formatTag == WAVE_FORMAT_PCM && sourceBytes % SourceBlockBytes() != 0)
        ++blocks;
    return blocks * TargetBlockBytes();
}

MMRESULT Stream::Convert(std::span<const uint8_t> source, std::span<uint8_t> target, bool end,
                         ConvertCount& count)
{
    count = {};
    const size_t inBlock = SourceBlockBytes();
    const size_t outBlock = TargetBlockBytes();
    const size_t wholeBlocks = source.size() / inBlock;
    const size_t roomBlocks = target.size() / outBlock;
    // No whole block at all is not an error: nothing is converted, though a PCM tail may still be
    // padded below.
    if (wholeBlocks > 0 && roomBlocks == 0)
        return MMSYSERR_INVALPARAM;

    const size_t blocks = std::min(wholeBlocks, roomBlocks);
    coder_->Convert(source.data(), target.data(), blocks);
    count.used = blocks * inBlock;
    count.produced = blocks * outBlock;

    const size_t rest = source.size() - count.used;
    // Padding happens only when every whole block fit, a partial tail remains, and one more target
    // block has room. With 4-byte blocks and 10 source bytes, 8 are converted and the last 2 are
    // padded to 4, for 10 used.
    const bool padTail = end && source_.formatTag == WAVE_FORMAT_PCM && blocks == wholeBlocks &&
                         rest > 0 && rest < inBlock && target.size() - count.produced >= outBlock;
    if (padTail) {
        // Silence is 0 in 16-bit PCM, the only PCM a driver reads.
        std::vector<uint8_t> last(inBlock, source_.bitsPerSample == 8 ? 128 : 0);
        std::copy(source.begin() + static_cast<ptrdiff_t>(count.used), source.end(), last.begin());
        coder_->Convert(last.data(), target.data() + count.produced, 1);
        count.used += rest;
        count.produced += outBlock;
    }
    return MMSYSERR_NOERROR;
}

void Stream::Reset()
{
    coder_->Reset();
}

MMRESULT OpenStream(DriverId driver, const WaveFormat& source, const WaveFormat& target,
                    std::unique_ptr<Stream>& out)
{
    // Cleared first, so every failure leaves out empty.
    out.reset();
    // Driver 0 means any driver; a nonzero id must name a real one.
    if (driver != 0 && !FindById(driver))
        return MMSYSERR_INVALHANDLE;
    if (!IsDescribed(source) || !IsDescribed(target))
        return MMSYSERR_INVALPARAM;

    std::unique_ptr<BlockCoder> coder;
    if (driver != 0) {
        coder = FindById(driver)->Open(source, target);
    } else if (source.formatTag == WAVE_FORMAT_PCM && target.formatTag == WAVE_FORMAT_PCM) {
        coder = OpenPcmConverter(source, target);
    } else {
        // Drivers are tried in AllDrivers order, and the first one that returns a coder wins.
        for (const Driver* d : AllDrivers())
            if ((coder = d->Open(source, target)))
                break;
    }
    if (!coder)
        return ACMERR_NOTPOSSIBLE;
    out = std::make_unique<Stream>(source, target, std::move(coder));
    return MMSYSERR_NOERROR;
}

WaveFormat DecodedPcmFormat(const WaveFormat& source)
{
    return MakePcmFormat(source.samplesPerSec, source.channels, 16);
}

std::optional<WaveFormat> PlayableFormat(const WaveFormat& stated)
{
    WaveFormat format = stated;
    if (format.formatTag == WAVE_FORMAT_EXTENSIBLE) {
        // cbSize 22: valid bits, channel mask, then the subformat GUID, whose first two bytes
        // are the plain format tag when the rest is the standard tail.
        static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        const std::vector<uint8_t>& extra = format.extra;
        // At least 22 extra bytes are needed, and bytes 8 to 21 must match the table. Anything
        // else is refused rather than guessed at.
        if (extra.size() < 22 || !std::equal(std::begin(kGuidTail), std::end(kGuidTail), extra.begin() + 8))
            return std::nullopt;
        // The subformat's first two bytes, read as a little-endian word.
        format.formatTag = static_cast<uint16_t>(extra[6] | extra[7] << 8);
        format.extra.clear();
        // A subformat naming the extensible tag again is refused, so the result is always a plain
        // format.
        if (format.formatTag == WAVE_FORMAT_EXTENSIBLE)
            return std::nullopt;
    }
    if (format.formatTag == WAVE_FORMAT_PCM)
        return MakePcmFormat(format.samplesPerSec, format.channels, format.bitsPerSample);
    return format;
}

MMRESULT OpenDecoder(const WaveFormat& stated, std::unique_ptr<Stream>& out)
{
    out.reset();
    const std::optional<WaveFormat> source = PlayableFormat(stated);
    if (!source)
        return ACMERR_NOTPOSSIBLE;
    // Driver 0, so a PCM source goes to the PCM converter and any other format to the first driver
    // that opens it.
    return OpenStream(0, *source, DecodedPcmFormat(*source), out);
}

uint64_t DecodedFrames(const WaveFormat& stated, uint64_t dataBytes)
{
    std::unique_ptr<Stream> stream;
    if (OpenDecoder(stated, stream) != MMSYSERR_NOERROR)
        return 0;
    const uint64_t blockFrames = stream->TargetBlockBytes() / stream->Target().blockAlign;
    // A 4096-byte target block at blockAlign 4 holds 1024 frames. Then 10000 bytes in 1024-byte
    // source blocks make 9 whole blocks, or 9216 frames; integer division drops the cut block.
    return dataBytes / stream->SourceBlockBytes() * blockFrames;
}

}  // namespace zem::codec
