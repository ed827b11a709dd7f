// ByteBlock: sixteen bytes looked at in one go, for the scans of short texts that would
// otherwise go byte by byte: which of them are one of a few bytes, or from 0x80 up.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteBlock {
public:
    static constexpr size_t kSize = 16;

    // The sixteen bytes from bytes on, all of which must be readable.
    static ByteBlock Load(const char* bytes)
    {
        ByteBlock block;
        std::memcpy(&block.bytes_, bytes, kSize);
        return block;
    }

    void Store(char* to) const { std::memcpy(to, &bytes_, kSize); }

    // The lanes equal to any of the given bytes; highBytes adds those from 0x80 up.
    template <char... Bytes>
    ByteBlock Matching(bool highBytes) const
    {
        Lanes lanes = highBytes ? (bytes_ >= Splat(0x80)) : Lanes{};
        ((lanes |= (bytes_ == Splat(static_cast<unsigned char>(Bytes)))), ...);
        return ByteBlock(std::bit_cast<Bytes16>(lanes));
    }

    // Only the first count lanes (count below sixteen) are kept.
    ByteBlock First(size_t count) const
    {
        Bytes16 index;
        for (size_t i = 0; i < kSize; ++i)
            index[i] = static_cast<unsigned char>(i);
        const Lanes kept = index < Splat(static_cast<unsigned char>(count));
        return ByteBlock(bytes_ & std::bit_cast<Bytes16>(kept));
    }

    bool Any() const
    {
        uint64_t halves[2];
        std::memcpy(halves, &bytes_, kSize);
        return (halves[0] | halves[1]) != 0;
    }

private:
    typedef unsigned char Bytes16 __attribute__((vector_size(16)));
    typedef signed char Lanes __attribute__((vector_size(16)));

    ByteBlock() = default;
    explicit ByteBlock(Bytes16 bytes) : bytes_(bytes) {}

    static Bytes16 Splat(unsigned char c)
    {
        Bytes16 all;
        for (size_t i = 0; i < kSize; ++i)
            all[i] = c;
        return all;
    }

    Bytes16 bytes_;
};
