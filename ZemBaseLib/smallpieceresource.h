// SmallPieceResource: memory for many small, short-lived lists. Blocks are cut into pieces of
// a few sizes, and a piece given back is kept for the next request of its size. Requests
// beyond the largest piece go to the heap. Everything, pieces and heap requests alike, goes
// back with the resource, so that lists it serves need not give back their room one by one.
// Not thread-safe: one owner uses it, as one tree uses its lists.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <sanitizer/asan_interface.h>
#include <vector>

class SmallPieceResource final : public std::pmr::memory_resource {
public:
    static constexpr size_t kStep = alignof(std::max_align_t);  // pieces are multiples of this
    static constexpr size_t kLargestPiece = 512;

    SmallPieceResource() = default;
    SmallPieceResource(const SmallPieceResource&) = delete;
    SmallPieceResource& operator=(const SmallPieceResource&) = delete;
    ~SmallPieceResource() override;

    // allocate, with a piece given back or the rest of the last block taken in line: the
    // lists of a tree ask for many small pieces.
    void* Take(size_t bytes, size_t alignment)
    {
        if (bytes - 1 < kLargestPiece && alignment <= kStep) {
            const size_t steps = (bytes + kStep - 1) / kStep;
            if (FreePiece* piece = free_[steps]) {
                ASAN_UNPOISON_MEMORY_REGION(piece, steps * kStep);
                free_[steps] = piece->next;
                return piece;
            }
            if (left_ >= steps * kStep) {
                void* piece = next_;
                next_ += steps * kStep;
                left_ -= steps * kStep;
                return piece;
            }
        }
        return allocate(bytes, alignment);
    }

private:
    struct FreePiece {
        FreePiece* next;
    };
    struct Block {
        char* bytes;
        size_t size;
    };
    // Ahead of each heap request still out, which the resource gives back at its end.
    struct HeapRequest {
        HeapRequest* previous;
        HeapRequest* next;
        size_t alignment;
    };

    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void* piece, size_t bytes, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override;
    void AddBlock();
    void* FromHeap(size_t bytes, size_t alignment);
    void ToHeap(void* bytes, size_t alignment);

    FreePiece* free_[kLargestPiece / kStep + 1] = {};  // by size in steps
    std::vector<Block> blocks_;
    char* next_ = nullptr;  // the unused rest of the last block
    size_t left_ = 0;
    HeapRequest* heap_ = nullptr;  // the last heap request still out
};
