/*
 * Decodes whole blocks of a recording into 16-bit PCM samples through a codec decoding stream.
 * Open sets up the stream and decides whether plain copying suffices. Decode then either copies or
 * converts a caller-given number of blocks.
 */
#include "sound/decoder.h"

#include <cstring>
#include <span>

namespace zem {

std::unique_ptr<Decoder> Decoder::Open(const WaveFormat& format)
{
    std::unique_ptr<codec::Stream> stream;
    if (codec::OpenDecoder(format, stream) != MMSYSERR_NOERROR)
        return nullptr;
    const WaveFormat& source = stream->Source();
    // The decoded target is 16-bit PCM of the same rate and channels, so such a source's bytes
    // already are the output.
    const bool copies = source.formatTag == WAVE_FORMAT_PCM && source.bitsPerSample == 16;
    auto decoder = std::unique_ptr<Decoder>(new Decoder(std::move(stream)));
    decoder->copies_ = copies;
    return decoder;
}

Decoder::Decoder(std::unique_ptr<codec::Stream> stream)
    : stream_(std::move(stream)), blockBytes_(stream_->SourceBlockBytes()),
      blockFrames_(stream_->TargetBlockBytes() / stream_->Target().blockAlign)
{
}

void Decoder::Decode(const uint8_t* in, size_t blocks, int16_t* out)
{
    // 16-bit PCM bytes are the samples themselves on this little-endian machine.
    if (copies_) {
        std::memcpy(out, in, blocks * blockBytes_);
        return;
    }
    // Sized to exactly the given blocks, with end false, so no tail padding happens. out must hold
    // blocks times the target block size.
    const std::span<const uint8_t> source(in, blocks * blockBytes_);
    const std::span<uint8_t> target(reinterpret_cast<uint8_t*>(out),
                                    blocks * stream_->TargetBlockBytes());
    codec::ConvertCount count;
    stream_->Convert(source, target, false, count);
}

}  // namespace zem
