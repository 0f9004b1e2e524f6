#pragma once

// The request the privileged helper KxAuthorizedTool carries out: "WriteFile" of the bytes on
// its standard input to the one file it is allowed to write, the system crontab. The helper
// runs as the super-user (pkexec starts it after an administrator has authorised it), so it
// is plain C++ with no library of ours beneath it, trusts nothing of its caller but the bytes,
// and writes no path but the one compiled into it.
//
//   KxAuthorizedTool WriteFile <path>      bytes on standard input; exit status = error number
//
// The file is replaced atomically (a temporary file beside it, flushed to disk, renamed over
// it) and keeps the owner and mode of the file it replaces.

#include <string>
#include <vector>

namespace authorizedtool {

inline constexpr const char *kCommandWriteFile = "WriteFile";
// The one file the installed helper writes.
inline constexpr const char *kSystemCrontabPath = "/etc/crontab";
// A crontab is a few kilobytes; anything above this is no crontab.
inline constexpr long kMaxDataSize = 1 << 20;

// Error numbers of the reply (the helper's exit status). 126 and 127 are left to pkexec, which
// answers them when no administrator authorised the run.
enum Error : int {
    kWritten = 0,
    kBadRequest = 2,     // not "WriteFile <path>"
    kPathRefused = 3,    // a path other than the allowed one
    kDataUnreadable = 4, // standard input could not be read, or was too large
    kWriteFailed = 5,    // the file could not be replaced
};

// Carries out the request of the arguments (without the program name), reading the data from
// the file descriptor; allowedPath is the one path it may write. Answers the error number.
int runRequest(const std::vector<std::string> &arguments, int inputFd, const std::string &allowedPath);

}  // namespace authorizedtool
