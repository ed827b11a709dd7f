// PieceList: a list of plain items (bytes, pointers, small records) whose room comes from a
// SmallPieceResource handed to each call that needs room. It keeps no allocator and needs no
// end: its room goes back with the resource, or earlier through Release. Two words wide.
// Its room is always whole steps of the resource, so a reader may take a step's bytes at a
// time up to the end of the room, past its last item.
#pragma once

#include "ZemBaseLib/smallpieceresource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

template <class T>
class PieceList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "items are copied as bytes and never ended");

public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return room_; }
    T* data() { return items_; }
    const T* data() const { return items_; }
    T* begin() { return items_; }
    T* end() { return items_ + size_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + size_; }
    T& operator[](size_t index) { return items_[index]; }
    const T& operator[](size_t index) const { return items_[index]; }

    void Reserve(size_t count, SmallPieceResource& pieces)
    {
        if (count > room_)
            MoveTo(count, pieces);
    }

    // The item may be one of the list's own.
    T& Append(const T& item, SmallPieceResource& pieces)
    {
        const T copy = item;
        if (size_ == room_)
            MoveTo(std::max<size_t>(2 * size_t{room_}, 1), pieces);
        items_[size_] = copy;
        return items_[size_++];
    }

    // Appends count items, which may be the list's own; the room grows at least twofold.
    void Extend(const T* items, size_t count, SmallPieceResource& pieces)
    {
        if (size_ + count > room_) {
            PieceList grown;
            grown.MoveTo(std::max(size_ + count, 2 * size_t{room_}), pieces);
            Copy(grown.items_, items_, size_);
            Copy(grown.items_ + size_, items, count);
            grown.size_ = static_cast<uint32_t>(size_ + count);
            Release(pieces);
            *this = grown;
            return;
        }
        Copy(items_ + size_, items, count);
        size_ += static_cast<uint32_t>(count);
    }

    // The list becomes a copy of count items, which may be its own; the room it has is kept
    // when large enough.
    void Assign(const T* items, size_t count, SmallPieceResource& pieces)
    {
        if (count > room_) {
            PieceList fresh;
            fresh.MoveTo(count, pieces);
            Copy(fresh.items_, items, count);
            Release(pieces);
            *this = fresh;
        } else {
            Copy(items_, items, count);
        }
        size_ = static_cast<uint32_t>(count);
    }

    // Keeps the first count items, no more than there are.
    void Truncate(size_t count) { size_ = static_cast<uint32_t>(std::min<size_t>(count, size_)); }
    void Clear() { size_ = 0; }

    void Erase(T* at)
    {
        std::memmove(at, at + 1, static_cast<size_t>(end() - at - 1) * sizeof(T));
        --size_;
    }

    // Items are empty, their room given back.
    void Release(SmallPieceResource& pieces)
    {
        if (items_)
            pieces.deallocate(items_, room_ * sizeof(T), alignof(T));
        items_ = nullptr;
        size_ = room_ = 0;
    }

private:
    static void Copy(T* to, const T* from, size_t count)
    {
        if (count > 0)
            std::memmove(to, from, count * sizeof(T));
    }

    // Room for at least count items, the rest of the last step used too.
    void MoveTo(size_t count, SmallPieceResource& pieces)
    {
        constexpr size_t kStep = SmallPieceResource::kStep;
        const size_t room = (count * sizeof(T) + kStep - 1) / kStep * kStep / sizeof(T);
        if (room > std::numeric_limits<uint32_t>::max())
            throw std::length_error("list too long");
        auto* items = static_cast<T*>(pieces.Take(room * sizeof(T), alignof(T)));
        if (size_ > 0)
            std::memcpy(items, items_, size_ * sizeof(T));
        if (items_)
            pieces.deallocate(items_, room_ * sizeof(T), alignof(T));
        items_ = items;
        room_ = static_cast<uint32_t>(room);
    }

    T* items_ = nullptr;
    uint32_t size_ = 0;
    uint32_t room_ = 0;
};
