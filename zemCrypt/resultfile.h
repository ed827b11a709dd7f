// Where a run of zemcrypt writes its result before it takes the place of the target. A run
// that fails before the result is complete leaves the target, the source included, as it was.
#pragma once

#include <string>

// Two names of one file: the same device and inode, or, when a file does not exist, the
// same resolved folder and name. Case counts, as it does for Linux file names.
bool IsSameFile(const std::string& a, const std::string& b);

// A named destination: a temporary file beside it, renamed over it once complete.
class ResultFile {
public:
    ResultFile() = default;
    ~ResultFile();  // removes the temporary file unless it was committed
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // Creates the empty temporary file beside target (a link is followed to its file).
    // False with errno set on failure.
    bool Create(const std::string& target);
    const std::string& TempPath() const { return temp_; }

    // Gives the result the owner, group and permission bits of the file it replaces (the
    // set-id bits only where owner and group could be kept), flushes it and renames it over
    // the target. False with errno set on failure.
    bool Commit();

private:
    std::string target_;
    std::string temp_;
};

// In place: the result is written to a temporary file in the temporary folder and then
// copied over the source, which so keeps its inode: owner, group, mode and every hard link.
class InPlaceResult {
public:
    InPlaceResult() = default;
    ~InPlaceResult();  // removes the temporary file unless Commit failed after the copy began
    InPlaceResult(const InPlaceResult&) = delete;
    InPlaceResult& operator=(const InPlaceResult&) = delete;

    // False with errno set on failure.
    bool Create(const std::string& source);
    const std::string& TempPath() const { return temp_; }

    // Copies the result over the source. False with errno set on failure; when the source
    // may have been changed already, the result stays in TempPath() and Kept() is true.
    bool Commit();
    bool Kept() const { return kept_; }

private:
    std::string source_;
    std::string temp_;
    bool kept_ = false;
};
