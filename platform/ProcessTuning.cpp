#include "platform/ProcessTuning.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

void ProcessTuning::useHugePages(char **argv)
{
    static constexpr const char *kVariable = "GLIBC_TUNABLES";
    static constexpr const char *kTunable = "glibc.malloc.hugetlb";
    if (!argv || !argv[0] || getauxval(AT_SECURE) != 0)
        return;
    const char *current = std::getenv(kVariable);
    if (current && std::strstr(current, kTunable))
        return;  // already set, by the user or by our own re-execution
    std::string tunables = current && *current ? std::string(current) + ":" : std::string();
    tunables += kTunable;
    tunables += "=1";
    if (setenv(kVariable, tunables.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not re-executed: carry on as we are, without leaving the setting for child processes
    // to pick up on our behalf.
    if (current)
        setenv(kVariable, current, 1);
    else
        unsetenv(kVariable);
}

}  // namespace platform
