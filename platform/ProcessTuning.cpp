#include "platform/ProcessTuning.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {

void ProcessTuning::useHugePages(char **argv, char **envp)
{
    static constexpr char kVariable[] = "GLIBC_TUNABLES=";
    static constexpr size_t kVariableLength = sizeof(kVariable) - 1;
    static constexpr const char *kTunable = "glibc.malloc.hugetlb";
    if (!argv || !argv[0] || !envp || getauxval(AT_SECURE) != 0)
        return;
    // The environment is read and passed on as given: before the C library has started,
    // its own view of the environment is not set up yet.
    std::vector<char *> environment;
    const char *current = nullptr;
    size_t at = 0;
    for (char **e = envp; *e; ++e) {
        if (std::strncmp(*e, kVariable, kVariableLength) == 0) {
            current = *e + kVariableLength;
            at = environment.size();
        }
        environment.push_back(*e);
    }
    if (current && std::strstr(current, kTunable))
        return;  // already set, by the user or by our own re-execution
    std::string tunables = kVariable;
    if (current && *current)
        tunables.append(current).append(":");
    tunables.append(kTunable).append("=1");
    if (current)
        environment[at] = tunables.data();
    else
        environment.push_back(tunables.data());
    environment.push_back(nullptr);
    execve("/proc/self/exe", argv, environment.data());
    // Not re-executed: carry on as we are.
}

}  // namespace platform
