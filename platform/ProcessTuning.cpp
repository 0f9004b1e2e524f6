#include "platform/ProcessTuning.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr char kVariable[] = "GLIBC_TUNABLES=";
constexpr size_t kVariableLength = sizeof(kVariable) - 1;
constexpr const char *kTunable = "glibc.malloc.hugetlb";

// The value of GLIBC_TUNABLES in envp (null: none) and its place.
const char *tunables(char **envp, size_t *at)
{
    const char *current = nullptr;
    size_t i = 0;
    for (char **e = envp; *e; ++e, ++i) {
        if (std::strncmp(*e, kVariable, kVariableLength) == 0) {
            current = *e + kVariableLength;
            *at = i;
        }
    }
    return current;
}

bool asksForHugePages(const char *tunablesValue)
{
    return tunablesValue && std::strstr(tunablesValue, kTunable);
}

}  // namespace

void ProcessTuning::useHugePages(char **argv, char **envp)
{
    if (!argv || !argv[0] || !envp || getauxval(AT_SECURE) != 0)
        return;
    // The environment is read and passed on as given: before the C library has started,
    // its own view of the environment is not set up yet.
    size_t at = 0;
    if (asksForHugePages(tunables(envp, &at)))
        return;  // already set, by the user or by our own re-execution
    executeWithHugePages("/proc/self/exe", argv, envp);
    // Not re-executed: carry on as we are.
}

void ProcessTuning::executeWithHugePages(const char *path, char **argv, char **envp)
{
    size_t at = 0;
    const char *current = tunables(envp, &at);
    if (asksForHugePages(current) || getauxval(AT_SECURE) != 0) {
        execve(path, argv, envp);
        return;
    }
    std::vector<char *> environment;
    for (char **e = envp; *e; ++e)
        environment.push_back(*e);
    std::string value = kVariable;
    if (current && *current)
        value.append(current).append(":");
    value.append(kTunable).append("=1");
    if (current)
        environment[at] = value.data();
    else
        environment.push_back(value.data());
    environment.push_back(nullptr);
    execve(path, argv, environment.data());
}

}  // namespace platform
