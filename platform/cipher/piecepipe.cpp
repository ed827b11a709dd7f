/*
 * A worker thread runs posted jobs one at a time from the front of a deque, and leaves each job in
 * the deque until it returns, so the waiting counts include the running job. A job's exception is
 * stored; later jobs are popped without running, and Post and WaitUntilAtMost rethrow the stored
 * exception. ReadAhead keeps two pieces on one such pipe: Next waits for the pending read, returns
 * that piece and posts the read of the other piece.
 */
#include "cipher/piecepipe.h"

#include "cipher/cipherio.h"

#include <algorithm>

namespace zemcipher {

PiecePipe::PiecePipe() : thread_([this] { Run(); }) {}

PiecePipe::~PiecePipe()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock so Run cannot miss it between its check and its wait; Run returns at
        // its next wake even if jobs are left.
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PiecePipe::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        ThrowFailure();
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void PiecePipe::WaitUntilAtMost(size_t left)
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return jobs_.size() <= left || failure_; });
    ThrowFailure();
}

void PiecePipe::ThrowFailure()
{
    if (failure_)
        std::rethrow_exception(failure_);
}

void PiecePipe::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return ending_ || !jobs_.empty(); });
        if (ending_)
            return;
        // The reference stays valid while the lock is released, since push_back on a deque does
        // not move existing elements.
        std::function<void()>& job = jobs_.front();
        if (!failure_) {
            hold.unlock();
            try {
                job();
            } catch (...) {
                hold.lock();
                failure_ = std::current_exception();
                hold.unlock();
            }
            hold.lock();
        }
        // Popped only after it has run, so WaitUntilAtMost counts it as not done while it runs.
        jobs_.pop_front();
        changed_.notify_all();
    }
}

ReadAhead::ReadAhead(InputFile& in, size_t pieceSize, uint64_t limit, ByteSink sum)
    : in_(in), left_(limit), sum_(std::move(sum))
{
    for (Piece& piece : pieces_)
        piece.bytes.resize(pieceSize);
    Fetch(pieces_[0]);
}

void ReadAhead::Fetch(Piece& piece)
{
    const auto want = static_cast<size_t>(std::min<uint64_t>(left_, piece.bytes.size()));
    left_ -= want;  // what the read does not give ends the file anyway
    pipe_.Post([this, &piece, want] {
        // A want of 0 means the limit is used up; size becomes 0 without a read, and Next reports
        // the end.
        piece.size = want == 0 ? 0 : in_.Read(piece.bytes.data(), want);
        if (sum_ && piece.size > 0)
            sum_(piece.bytes.data(), piece.size);
    });
}

std::span<const uint8_t> ReadAhead::Next()
{
    pipe_.Wait();
    Piece& piece = pieces_[current_];
    // The returned piece stays untouched until the next call, because the following read is posted
    // into the other piece.
    current_ ^= 1;
    if (piece.size > 0)
        Fetch(pieces_[current_]);
    return {piece.bytes.data(), piece.size};
}

}  // namespace zemcipher
