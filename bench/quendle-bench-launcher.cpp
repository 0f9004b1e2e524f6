// Starts quendle-bench (in libexec/quendle/ beside this program's bin/) with the allocator's
// huge pages asked for. This program loads no library of its own, so the start-up that the
// measured program would otherwise make twice (once to learn it must restart for huge pages)
// is made once. `quendle-bench plist` goes to a program of its own that holds only the
// property-list code (quendle-bench-plist-file), the others to quendle-bench.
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
    if (argv[1] && std::strcmp(argv[1], "plist") == 0)
        program += "-plist-file";
    platform::ProcessTuning::executeWithHugePages(program.c_str(), argv, envp);
    std::fprintf(stderr, "quendle-bench: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
