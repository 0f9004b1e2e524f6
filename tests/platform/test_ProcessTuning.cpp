/*
 * Checks the environment a program receives by really executing one. A forked child sends its
 * standard output into a pipe and becomes env, and the parent compares the printed text whole, so
 * the order of the variables counts too.
 */
#include <gtest/gtest.h>

#include "platform/ProcessTuning.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using platform::ProcessTuning;

namespace {

// The environment /usr/bin/env sees when started through executeWithHugePages with env.
std::string environmentGiven(std::vector<std::string> env)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> envp;
        // These pointers refer into env's own strings, which must stay unchanged until the exec.
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char name[] = "env";
        char *argv[] = {name, nullptr};
        ProcessTuning::executeWithHugePages("/usr/bin/env", argv, envp.data());
        // Reached only if the exec returns; _exit skips the exit handlers and buffered output
        // inherited from the test process.
        _exit(127);
    }
    // While the parent holds a write end, read() would never report end of file.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

}  // namespace

TEST(ProcessTuning, StartsAProgramWithHugePagesAskedForAndTheRestOfItsEnvironment)
{
    struct Case {
        const char *what;
        std::vector<std::string> env;
        std::string expected;
    };
    // The setting is appended as a new variable, joined with ":" to an existing one in place, or
    // left at 0.
    const Case cases[] = {
        {"no tunables", {"A=1", "B=two"}, "A=1\nB=two\nGLIBC_TUNABLES=glibc.malloc.hugetlb=1\n"},
        {"other tunables are kept",
         {"GLIBC_TUNABLES=glibc.malloc.arena_max=2", "A=1"},
         "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1\nA=1\n"},
        {"a choice already made stands",
         {"A=1", "GLIBC_TUNABLES=glibc.malloc.hugetlb=0"},
         "A=1\nGLIBC_TUNABLES=glibc.malloc.hugetlb=0\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(environmentGiven(c.env), c.expected) << c.what;
}
