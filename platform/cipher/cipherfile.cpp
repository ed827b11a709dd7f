/*
 * Enciphers a file into a header followed by Blowfish CBC data, and deciphers it back. Enciphering
 * writes a zeroed header, then the key-check block, then the source (optionally deflated) through
 * one CbcEncryptor, and finally rewrites the header with the lengths, IV and CRC. Deciphering
 * checks the header against the file's size and deciphers the first block to compare it with
 * kKeyCheck before creating the destination. It then streams the rest through CbcDecryptor, the
 * optional Inflater and writePlain. Reading runs ahead on a ReadAhead thread, and summing and
 * writing run on a PiecePipe, both overlapping the cipher on the caller's thread.
 */
#include "cipher/cipherfile.h"

#include "cipher/cbcstream.h"
#include "cipher/ciphererror.h"
#include "cipher/cipherformat.h"
#include "cipher/cipherio.h"
#include "cipher/piecepipe.h"
#include "cipher/zlibstream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <sys/random.h>
#include <vector>
#include <zlib.h>

namespace zemcipher {
namespace {

// A multiple of the block size: large enough that system calls cost little next to the cipher,
// small enough that a piece is still in the cache when it is checked and written.
constexpr size_t kPiece = 256 * 1024;

// getrandom may return fewer bytes than asked or fail with EINTR, so it is called again until the
// IV is full; any other failure throws.
Block RandomIv()
{
    Block iv;
    size_t done = 0;
    while (done < iv.size()) {
        const ssize_t n = getrandom(iv.data() + done, iv.size() - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CipherError(ErrorCode::Internal, "no random numbers from the system");
        done += static_cast<size_t>(n);
    }
    return iv;
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(crc32_z(crc, data, size));
}

[[noreturn]] void ThrowDamaged(const char* detail)
{
    throw CipherError(ErrorCode::Damaged, std::string("the enciphered file is damaged (") + detail + ")");
}

// Reads and checks the header and the key-check block; leaves the source at the data.
FileHeader ReadHeader(InputFile& in, const std::string& source)
{
    HeaderBytes bytes{};
    const size_t got = in.Read(bytes.data(), bytes.size());
    // The magic is tested on whatever was read before the length is checked, so a short file that
    // is not enciphered is reported as not enciphered rather than as truncated.
    if (!HasMagic(bytes.data(), got))
        throw CipherError(ErrorCode::NotEnciphered, "\"" + source + "\" is not an enciphered file");
    if (got < bytes.size())
        throw CipherError(ErrorCode::Truncated, "the enciphered file is truncated");
    const FileHeader header = DecodeHeader(bytes);
    // At least two blocks: the key-check block and the block that carries the padding.
    if (header.cipherLength % kBlockSize != 0 || header.cipherLength < 2 * kBlockSize)
        ThrowDamaged("length");
    const uint64_t size = in.Size();
    // The file must be exactly the header plus cipherLength: shorter is Truncated, longer is
    // Damaged.
    if (size < kHeaderSize + header.cipherLength)
        throw CipherError(ErrorCode::Truncated, "the enciphered file is truncated");
    if (size > kHeaderSize + header.cipherLength)
        ThrowDamaged("data after the end");
    return header;
}

void RefuseSameFile(const InputFile& in, const std::string& destination)
{
    if (in.IsSameFile(destination))
        throw CipherError(ErrorCode::CreateDestination,
                          "cannot create \"" + destination + "\": it is the source file");
}

}  // namespace

void EncipherFile(const blowfish_ctx& key, EncipherOptions options, const std::string& source,
                  const std::string& destination)
{
    InputFile in(source);
    RefuseSameFile(in, destination);
    OutputFile out(destination);

    FileHeader header;
    header.flags = static_cast<uint16_t>((options.crc ? kFlagCrc : 0) |
                                         (options.compression ? kFlagCompressed : 0));
    header.iv = RandomIv();
    // Zeros hold the header's place, because its lengths and CRC are known only at the end, when
    // it is written at offset 0.
    const HeaderBytes placeholder{};
    out.Write(placeholder.data(), placeholder.size());

    // The sink counts every enciphered byte, so cipherLength includes the key-check block and the
    // padding.
    CbcEncryptor cipher(key, header.iv, [&](const uint8_t* data, size_t size) {
        out.Write(data, size);
        header.cipherLength += size;
    });
    cipher.Write(kKeyCheck.data(), kKeyCheck.size());
    std::optional<Deflater> deflater;
    if (options.compression)
        deflater.emplace([&](const uint8_t* data, size_t size) { cipher.Write(data, size); });

    // The next piece is read and summed while the cipher works on this one.
    uint32_t crc = UpdateCrc(0, nullptr, 0);
    ByteSink sum;
    if (options.crc)
        sum = [&crc](const uint8_t* data, size_t size) { crc = UpdateCrc(crc, data, size); };
    // UINT64_MAX reads to the end of the source. The sum runs on the reading thread, but crc is
    // complete once Next returns the empty piece, because Next first waits for that thread.
    ReadAhead pieces(in, kPiece, UINT64_MAX, std::move(sum));
    for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
        header.plainLength += piece.size();
        if (deflater)
            deflater->Write(piece.data(), piece.size());
        else
            cipher.Write(piece.data(), piece.size());
    }
    // The deflater's tail must reach the cipher before the cipher pads and ends the stream.
    if (deflater)
        deflater->Finish();
    cipher.Finish();

    header.crc = options.crc ? crc : 0;
    const HeaderBytes bytes = EncodeHeader(header);
    out.WriteAt(0, bytes.data(), bytes.size());
    out.Close();
}

void DecipherFile(const blowfish_ctx& key, bool checkCrc, const std::string& source,
                  const std::string& destination)
{
    InputFile in(source);
    const FileHeader header = ReadHeader(in, source);

    std::vector<uint8_t> piece(kPiece);
    uint64_t left = header.cipherLength;
    size_t got = in.Read(piece.data(), static_cast<size_t>(std::min<uint64_t>(left, piece.size())));
    left -= got;

    // The output may be written only once the key is known to be right. The pipe sums and
    // writes one piece of plain text while the cipher works on the next.
    uint64_t plainLength = 0;
    // zlib's crc32 called with a null buffer returns the starting value of the sum.
    uint32_t crc = UpdateCrc(0, nullptr, 0);
    std::optional<OutputFile> out;
    std::array<std::vector<uint8_t>, 2> plain;
    size_t nextPlain = 0;
    // Declared after out and plain so it is destroyed before them: its destructor joins the thread
    // before the rooms and the file its jobs use go away.
    PiecePipe pipe;
    auto writePlain = [&](const uint8_t* data, size_t size) {
        plainLength += size;
        // Checked before anything is copied, so a stream that inflates past the declared length
        // stops without writing more.
        if (plainLength > header.plainLength)
            ThrowDamaged("length");
        // Two rooms take turns. After pieces A (room 0) and B (room 1) are posted, piece C waits
        // until at most one job is left, which means A's job is done and room 0 is free.
        pipe.WaitUntilAtMost(1);  // the piece before last is written: its room is free
        std::vector<uint8_t>& room = plain[nextPlain];
        nextPlain ^= 1;
        room.assign(data, data + size);
        pipe.Post([&crc, &out, &room] {
            crc = UpdateCrc(crc, room.data(), room.size());
            out->Write(room.data(), room.size());
        });
    };
    std::optional<Inflater> inflater;
    if (header.flags & kFlagCompressed)
        inflater.emplace(writePlain);
    CbcDecryptor cipher(key, header.iv, [&](const uint8_t* data, size_t size) {
        if (inflater)
            inflater->Write(data, size);
        else
            writePlain(data, size);
    });

    // The first read must hold at least the key-check block, and only whole blocks.
    if (got < kBlockSize || got % kBlockSize != 0)
        throw CipherError(ErrorCode::Truncated, "the enciphered file is truncated");
    // DecipherBlock also advances the chaining value, so the Write below continues from the second
    // block.
    if (cipher.DecipherBlock(piece.data()) != kKeyCheck)
        throw CipherError(ErrorCode::WrongKey, "wrong key");
    // The same-file check and the creation of the destination come only after the key is found
    // right, so a wrong key creates no file.
    RefuseSameFile(in, destination);
    out.emplace(destination);

    cipher.Write(piece.data() + kBlockSize, got - kBlockSize);
    ReadAhead pieces(in, kPiece, left);
    while (left > 0) {
        const auto next = pieces.Next();
        // A piece that is empty or not a whole number of blocks before left reaches 0 is treated
        // as truncation.
        if (next.empty() || next.size() % kBlockSize != 0)
            throw CipherError(ErrorCode::Truncated, "the enciphered file is truncated");
        left -= next.size();
        cipher.Write(next.data(), next.size());
    }
    // The cipher's Finish strips the padding and emits the last block, then the inflater ends,
    // then pipe.Wait lets every write finish and rethrows a failed one; only after that are the
    // length and CRC checked.
    cipher.Finish();
    if (inflater)
        inflater->Finish();
    pipe.Wait();
    if (plainLength != header.plainLength)
        ThrowDamaged("length");
    if (checkCrc && (header.flags & kFlagCrc) && crc != header.crc)
        throw CipherError(ErrorCode::CrcMismatch, "CRC check failed: the deciphered data is damaged");
    out->Close();
}

}  // namespace zemcipher
