/*
 * Streams Blowfish CBC through nettle in both directions and hands the output to a ByteSink. The
 * encryptor keeps a partial block in pending_, enciphers every whole block of a Write in one
 * nettle call into out_, and on Finish pads the tail so that each pad byte holds the pad count.
 * The decryptor always holds back the last deciphered block in held_, because only Finish knows it
 * is the last; Finish then checks and strips the padding. chain_ carries the CBC chaining value
 * across calls, so the order of Write calls is the order of the stream.
 */
#include "cipher/cbcstream.h"

#include "cipher/ciphererror.h"

#include <algorithm>
#include <nettle/cbc.h>

namespace zemcipher {
namespace {

// nettle's CBC takes the block function with an untyped context; its own CBC_ENCRYPT macro
// casts the cipher's function so. A wrapper would cost a call per 8-byte block when enciphering.
nettle_cipher_func* const EncryptBlocks = reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt);
nettle_cipher_func* const DecryptBlocks = reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt);

}  // namespace

CbcEncryptor::CbcEncryptor(const blowfish_ctx& key, const Block& iv, ByteSink sink)
    : key_(key), chain_(iv), sink_(std::move(sink))
{
}

void CbcEncryptor::Write(const uint8_t* data, size_t size)
{
    out_.clear();
    if (pendingSize_ > 0) {
        // The pending block is filled first; if this write does not complete it, nothing is
        // enciphered yet.
        const size_t take = std::min(size, kBlockSize - pendingSize_);
        std::copy_n(data, take, pending_.begin() + pendingSize_);
        pendingSize_ += take;
        data += take;
        size -= take;
        if (pendingSize_ < kBlockSize)
            return;
        Encipher(pending_.data(), kBlockSize);
        pendingSize_ = 0;
    }
    // Whole blocks of the rest go through in one call: with 3 bytes pending and 21 written, 5
    // complete the pending block, 16 are enciphered and 0 stay pending.
    const size_t whole = size - size % kBlockSize;
    Encipher(data, whole);
    std::copy(data + whole, data + size, pending_.begin());
    pendingSize_ = size - whole;
    if (!out_.empty())
        sink_(out_.data(), out_.size());
}

void CbcEncryptor::Finish()
{
    // pendingSize_ is below kBlockSize, so pad is 1..kBlockSize: 5 bytes pending gives three bytes
    // of 3, and none pending gives a whole block of 8s.
    const auto pad = static_cast<uint8_t>(kBlockSize - pendingSize_);
    std::fill(pending_.begin() + pendingSize_, pending_.end(), pad);
    out_.clear();
    Encipher(pending_.data(), kBlockSize);
    pendingSize_ = 0;
    sink_(out_.data(), out_.size());
}

void CbcEncryptor::Encipher(const uint8_t* data, size_t size)
{
    const size_t at = out_.size();
    out_.resize(at + size);
    cbc_encrypt(&key_, EncryptBlocks, kBlockSize, chain_.data(), size, out_.data() + at, data);
}

CbcDecryptor::CbcDecryptor(const blowfish_ctx& key, const Block& iv, ByteSink sink)
    : key_(key), chain_(iv), sink_(std::move(sink))
{
}

Block CbcDecryptor::DecipherBlock(const uint8_t* block)
{
    Block plain;
    cbc_decrypt(&key_, DecryptBlocks, kBlockSize, chain_.data(), kBlockSize, plain.data(), block);
    return plain;
}

void CbcDecryptor::Write(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // Callers pass whole blocks. The block held from the last call goes out first, then everything
    // deciphered now, and the last block is held back again: with nothing held, 16 bytes give 8 to
    // the sink and 8 are held.
    const size_t held = holding_ ? kBlockSize : 0;
    out_.resize(held + size);
    std::copy_n(held_.begin(), held, out_.begin());
    cbc_decrypt(&key_, DecryptBlocks, kBlockSize, chain_.data(), size, out_.data() + held, data);
    const size_t ready = out_.size() - kBlockSize;
    std::copy_n(out_.begin() + static_cast<ptrdiff_t>(ready), kBlockSize, held_.begin());
    holding_ = true;
    if (ready > 0)
        sink_(out_.data(), ready);
}

void CbcDecryptor::Finish()
{
    const uint8_t pad = held_[kBlockSize - 1];
    // Damaged when no block was ever written, when the pad byte is outside 1..kBlockSize, or when
    // any of the last pad bytes differs from it.
    const bool padOk = holding_ && pad >= 1 && pad <= kBlockSize &&
                       std::all_of(held_.end() - pad, held_.end(), [pad](uint8_t b) { return b == pad; });
    if (!padOk)
        throw CipherError(ErrorCode::Damaged, "the enciphered file is damaged (padding)");
    holding_ = false;
    if (pad < kBlockSize)
        sink_(held_.data(), kBlockSize - pad);
}

}  // namespace zemcipher
