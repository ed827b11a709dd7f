// One thread of its own that runs jobs in the order they were handed over, so that a file's
// reading, checksum and writing overlap the cipher on the caller's thread. The first failure
// of a job is thrown to the caller by the next Post or Wait; later jobs are then skipped.
#pragma once

#include "cipher/bytesink.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace zemcipher {

class PiecePipe {
public:
    PiecePipe();
    ~PiecePipe();  // waits for the job that runs, drops the rest, joins
    PiecePipe(const PiecePipe&) = delete;
    PiecePipe& operator=(const PiecePipe&) = delete;

    void Post(std::function<void()> job);
    // Until no more than `left` jobs are waiting or running.
    void WaitUntilAtMost(size_t left);
    void Wait() { WaitUntilAtMost(0); }

private:
    void Run();
    void ThrowFailure();  // with lock_ held

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;  // the front one runs
    std::exception_ptr failure_;
    bool ending_ = false;
    std::thread thread_;
};

class InputFile;

// Reads a file piece by piece on a pipe of its own, one piece ahead of the caller.
class ReadAhead {
public:
    // Reads at most limit bytes in pieces of pieceSize; sum, when set, sees each piece as it
    // is read, on the reading thread.
    ReadAhead(InputFile& in, size_t pieceSize, uint64_t limit, ByteSink sum = {});

    // The next piece, empty at the end; valid until the next call.
    std::span<const uint8_t> Next();

private:
    struct Piece {
        std::vector<uint8_t> bytes;
        size_t size = 0;
    };
    void Fetch(Piece& piece);

    InputFile& in_;
    uint64_t left_;
    ByteSink sum_;
    std::array<Piece, 2> pieces_;
    size_t current_ = 0;
    PiecePipe pipe_;  // last: it ends before what its jobs use
};

}  // namespace zemcipher
