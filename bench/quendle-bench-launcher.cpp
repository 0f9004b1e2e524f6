// Starts quendle-bench (in libexec/quendle/ beside this program's bin/) with the allocator's
// huge pages asked for. This program loads no library of its own, so the start-up that the
// measured program would otherwise make twice (once to learn it must restart for huge pages)
// is made once.
#include "platform/ProcessTuning.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

int main(int, char **argv, char **envp)
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::perror("quendle-bench: cannot find its own program");
        return 127;
    }
    self[n] = '\0';
    std::string program(self);
    program.erase(program.rfind('/') + 1);
    program += "../libexec/quendle/quendle-bench";
    platform::ProcessTuning::executeWithHugePages(program.c_str(), argv, envp);
    std::fprintf(stderr, "quendle-bench: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
