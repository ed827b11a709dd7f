/*
 * Tests SmallPieceResource as a std::pmr memory resource. Requests up to kLargestPiece are served
 * as pieces aligned to kStep and reused by rounded size, while larger requests and stricter
 * alignments go to the heap. Distinct fill bytes are written and read back to show that pieces are
 * aligned and do not overlap. The tests also check that a freed piece serves the next request of
 * its size class, that heap blocks can be given back in any order, and that Take hands out what
 * allocate would.
 */
#include "ZemBaseLib/smallpieceresource.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory_resource>
#include <vector>

namespace {

// Checks alignment on the address value; alignment must be nonzero.
bool AlignedTo(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

}  // namespace

// Pieces of every size across many blocks: each is aligned, none overlaps another in use.
TEST(SmallPieceResource, PiecesInUseAreAlignedAndApart)
{
    SmallPieceResource room;
    struct Piece {
        char* bytes;
        size_t size;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < 3000; ++i) {
        // The multiplier 37 scatters the sizes over 1 to kLargestPiece instead of growing them
        // steadily. For example, i = 1 gives 38 and i = 2 gives 75 whenever kLargestPiece exceeds
        // 75.
        const size_t size = 1 + (i * 37) % SmallPieceResource::kLargestPiece;
        auto* bytes = static_cast<char*>(room.allocate(size));
        ASSERT_TRUE(AlignedTo(bytes, SmallPieceResource::kStep)) << size;
        // Each piece is filled with i % 251 over its whole size. The pieces are checked only after
        // all 3000 are taken, so a piece that overlapped another would show the other's fill byte.
        std::memset(bytes, static_cast<int>(i % 251), size);
        pieces.push_back({bytes, size});
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t b = 0; b < pieces[i].size; ++b)
            ASSERT_EQ(pieces[i].bytes[b], static_cast<char>(i % 251)) << "piece " << i;
    }
    for (const Piece& piece : pieces)
        room.deallocate(piece.bytes, piece.size);
}

TEST(SmallPieceResource, AGivenBackPieceServesTheNextRequestOfItsSize)
{
    constexpr size_t kStep = SmallPieceResource::kStep;
    SmallPieceResource room;
    // kStep + 1 and 2 * kStep both round up to two steps, so they share a size class, while 6 *
    // kStep is in another class.
    void* small = room.allocate(kStep + 1);
    void* other = room.allocate(6 * kStep);
    room.deallocate(small, kStep + 1);
    // small is the only piece given back so far, and it is in a different class, so this request
    // must get other memory.
    EXPECT_NE(room.allocate(6 * kStep), small) << "another size takes a piece of its own";
    EXPECT_EQ(room.allocate(2 * kStep), small) << "sizes within one step share their pieces";
    room.deallocate(other, 6 * kStep);
    // 5 * kStep + 1 rounds up to six steps, the class under which other was given back.
    EXPECT_EQ(room.allocate(5 * kStep + 1), other);
}

TEST(SmallPieceResource, LargeOrStrictlyAlignedRequestsComeFromTheHeap)
{
    SmallPieceResource room;
    const struct {
        size_t bytes;
        size_t alignment;
    } cases[] = {{SmallPieceResource::kLargestPiece + 1, 8}, {64 * 1024, 16}, {32, 64}, {8, 256}};
    for (const auto& c : cases) {
        auto* bytes = static_cast<char*>(room.allocate(c.bytes, c.alignment));
        EXPECT_TRUE(AlignedTo(bytes, c.alignment)) << c.bytes << " at " << c.alignment;
        std::memset(bytes, 1, c.bytes);
        room.deallocate(bytes, c.bytes, c.alignment);
    }
    // A pmr vector reallocates as it grows, so its buffers pass from piece sizes to heap sizes,
    // and each old buffer is given back through deallocate.
    std::pmr::vector<int> growing(&room);
    for (int i = 0; i < 10000; ++i)
        growing.push_back(i);
    EXPECT_EQ(growing[9999], 9999) << "a list grows from pieces into the heap";
}

// Heap requests given back in any order, and those still out when the resource ends: a
// sanitizer build reports one freed twice, or lost.
TEST(SmallPieceResource, HeapRequestsStillOutGoWithTheResource)
{
    const size_t alignments[] = {8, 16, 64, 256};
    // Each pair names two of the eight requests to give back, in ascending or descending order.
    // The remaining six are still out when room goes out of scope.
    const size_t givenBack[][2] = {{0, 1}, {3, 2}, {5, 6}, {1, 7}};
    for (const auto& back : givenBack) {
        SmallPieceResource room;
        std::vector<char*> requests;
        for (size_t i = 0; i < 8; ++i) {
            // Alignments cycle by index, so the matching deallocate can recompute the same
            // alignment from i.
            const size_t alignment = alignments[i % 4];
            auto* bytes = static_cast<char*>(room.allocate(1000 + i, alignment));
            ASSERT_TRUE(AlignedTo(bytes, alignment));
            std::memset(bytes, static_cast<int>(i), 1000 + i);
            requests.push_back(bytes);
        }
        for (const size_t i : back) {
            room.deallocate(requests[i], 1000 + i, alignments[i % 4]);
            requests[i] = nullptr;
        }
        for (size_t i = 0; i < requests.size(); ++i) {
            if (requests[i]) {
                // Byte 999 + i is the last of request i's 1000 + i bytes. It must still hold i
                // after the other requests were freed.
                EXPECT_EQ(requests[i][999 + i], static_cast<char>(i)) << "request " << i;
            }
        }
    }
}

// Take is allocate in line: what it hands out is given back the same way, and a piece given
// back serves the next Take of its size.
TEST(SmallPieceResource, TakeHandsOutWhatAllocateWould)
{
    const struct {
        size_t bytes;
        size_t alignment;
        bool piece;
    } cases[] = {{1, 1, true},      {16, 8, true},     {17, 16, true},   {SmallPieceResource::kLargestPiece, 16, true},
                 {SmallPieceResource::kLargestPiece + 1, 16, false}, {4096, 8, false}, {32, 64, false}, {0, 16, true}};
    SmallPieceResource room;
    for (const auto& c : cases) {
        auto* bytes = static_cast<char*>(room.Take(c.bytes, c.alignment));
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(AlignedTo(bytes, c.alignment)) << c.bytes;
        std::memset(bytes, 7, c.bytes);
        room.deallocate(bytes, c.bytes, c.alignment);
        void* again = room.Take(c.bytes, c.alignment);
        // Only piece cases are compared, because a heap block need not come back at the same
        // address.
        if (c.piece) {
            EXPECT_EQ(again, bytes) << c.bytes << " bytes come from the piece given back";
        }
        room.deallocate(again, c.bytes, c.alignment);
    }
}
