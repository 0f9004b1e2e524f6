#include "framework/authorizedtool/AuthorizedToolRequest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace authorizedtool {

namespace {

bool readAll(int fd, std::string *data)
{
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data->append(buffer, size_t(n));
        if (long(data->size()) > kMaxDataSize)
            return false;
    }
}

bool writeAll(int fd, const std::string &data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Replaces path with data: a new file beside it (created, never opened through a link), then
// renamed over it. The old file's owner and mode carry over; a new one is root's, mode 0644.
int replaceFile(const std::string &path, const std::string &data)
{
    struct stat old {};
    const bool hadFile = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = hadFile ? (old.st_mode & 07777) : 0644;

    std::string temporary = path + ".KxAuthorizedTool-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        std::fprintf(stderr, "KxAuthorizedTool: cannot create a file beside %s: %s\n", path.c_str(), std::strerror(errno));
        return kWriteFailed;
    }
    bool ok = writeAll(fd, data) && ::fchmod(fd, mode) == 0;
    if (ok && hadFile && ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::geteuid() == 0)
        ok = false;  // only the super-user can give the file its owner back
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "KxAuthorizedTool: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return kWriteFailed;
    }
    // The rename reaches the disk with the folder.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return kWritten;
}

}  // namespace

int runRequest(const std::vector<std::string> &arguments, int inputFd, const std::string &allowedPath)
{
    if (arguments.size() != 2 || arguments[0] != kCommandWriteFile) {
        std::fprintf(stderr, "usage: KxAuthorizedTool %s PATH < DATA\n", kCommandWriteFile);
        return kBadRequest;
    }
    // The path must be the allowed one, character for character: no other spelling of it
    // (a "..", a doubled slash, a link) is taken, so no caller can steer the write elsewhere.
    if (allowedPath.empty() || arguments[1] != allowedPath) {
        std::fprintf(stderr, "KxAuthorizedTool: refusing to write %s: only %s may be written\n", arguments[1].c_str(),
                     allowedPath.c_str());
        return kPathRefused;
    }
    std::string data;
    if (!readAll(inputFd, &data)) {
        std::fprintf(stderr, "KxAuthorizedTool: could not read the data to write (at most %ld bytes)\n", kMaxDataSize);
        return kDataUnreadable;
    }
    return replaceFile(allowedPath, data);
}

}  // namespace authorizedtool
