#include "zemCrypt/resultfile.h"

#include "base/tempname.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The file itself when it exists, else its resolved folder and its name.
std::string ResolvedPath(const std::string& path)
{
    if (std::string real = RealPath(path); !real.empty())
        return real;
    const std::string folder = RealPath(FolderOf(path));
    return folder.empty() ? path : folder + (folder == "/" ? "" : "/") + NameOf(path);
}

mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    const bool aExists = stat(a.c_str(), &sa) == 0;
    const bool bExists = stat(b.c_str(), &sb) == 0;
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aExists || bExists)
        return false;
    return ResolvedPath(a) == ResolvedPath(b);
}

ResultFile::~ResultFile()
{
    if (!temp_.empty())
        unlink(temp_.c_str());
}

bool ResultFile::Create(const std::string& target)
{
    target_ = ResolvedPath(target);
    const std::string pattern = FolderOf(target_) + "/zemXXXXXX.TMP";
    std::vector<char> name(pattern.begin(), pattern.end() + 1);
    const int fd = mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    temp_ = name.data();
    return true;
}

bool ResultFile::Commit()
{
    struct stat target {};
    const bool replaces = stat(target_.c_str(), &target) == 0;
    const int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mode = replaces ? (target.st_mode & 07777) : NewFileMode();
    if (replaces) {
        // Run by root on another user's file: the result stays that user's, or at least
        // never becomes a set-id program of root's.
        struct stat result {};
        if (fchown(fd, target.st_uid, target.st_gid) != 0 && fstat(fd, &result) == 0) {
            if (result.st_uid != target.st_uid)
                mode &= ~mode_t(S_ISUID);
            if (result.st_gid != target.st_gid)
                mode &= ~mode_t(S_ISGID);
        }
    }
    // The result must be on disk before it replaces the only other copy of the data.
    const bool flushed = fchmod(fd, mode) == 0 && fsync(fd) == 0;
    const int err = errno;
    close(fd);
    if (!flushed) {
        errno = err;
        return false;
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0)
        return false;
    temp_.clear();
    return true;
}

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies from into to, which it then cuts to the copied length and flushes.
bool CopyOver(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    off_t copied = 0;
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!WriteAll(to, buffer.data(), size_t(n)))
            return false;
        copied += n;
    }
    return ftruncate(to, copied) == 0 && fsync(to) == 0;
}

}  // namespace

InPlaceResult::~InPlaceResult()
{
    if (!temp_.empty() && !kept_)
        unlink(temp_.c_str());
}

bool InPlaceResult::Create(const std::string& source)
{
    source_ = source;
    temp_ = zem::CreateTempFile("zem", ".TMP");
    return !temp_.empty();
}

bool InPlaceResult::Commit()
{
    const int from = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    // Written over, not replaced: the file keeps its owner, group, mode and links.
    const int to = open(source_.c_str(), O_WRONLY | O_CLOEXEC);
    if (to < 0) {
        const int err = errno;
        close(from);
        errno = err;
        return false;
    }
    struct stat before {};
    if (fstat(to, &before) != 0 || !S_ISREG(before.st_mode)) {
        close(to);
        close(from);
        errno = EINVAL;
        return false;
    }
    const bool copied = CopyOver(from, to);
    const int err = errno;
    // Writing drops the set-id bits of a writer without the right to keep them; the owner
    // and group stayed, so the mode may too (where the writer may set it).
    struct stat after {};
    if (copied && fstat(to, &after) == 0 && after.st_mode != before.st_mode)
        (void)fchmod(to, before.st_mode & 07777);
    close(to);
    close(from);
    if (!copied) {
        kept_ = true;
        errno = err;
        return false;
    }
    return true;
}
