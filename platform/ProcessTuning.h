#pragma once

// Process-wide tuning a program asks for at its very start.

namespace platform {

class ProcessTuning {
public:
    // Asks the C library's allocator to back its heap with transparent huge pages, which
    // makes building large trees of values (a big property list, a bookmark file) much
    // faster: far fewer page faults on fresh memory. The allocator reads this setting only
    // at start-up, so when the environment does not already hold it, it is added and the
    // program re-executes itself once with the same arguments; the variable itself stops a
    // second re-execution. Does nothing when re-execution is not possible (or the process
    // runs with raised privileges); returns normally then. The environment is given, as the
    // call comes before the C library has started (QUENDLE_USE_HUGE_PAGES_FROM_START).
    static void useHugePages(char **argv, char **envp);

    // Executes the program at path with argv and the environment envp, the allocator's huge
    // pages asked for as above (unless envp already asks). Returns only when the program cannot
    // be executed. A small launcher starts a large program this way: the start-up that
    // useHugePages gives up, loading every library once for nothing, is then never made.
    static void executeWithHugePages(const char *path, char **argv, char **envp);
};

}  // namespace platform

// Placed once at file scope in a program's main file: the program asks for huge pages (and
// re-executes itself for them) before any library's start-up code has run, so that the
// start that is given up does not run it. Only a program's own file can do this, not a
// library.
#define QUENDLE_USE_HUGE_PAGES_FROM_START()                                                       \
    __attribute__((section(".preinit_array"), used)) static void (*const quendleHugePagesFromStart)( \
        int, char **, char **) = [](int, char **argv, char **envp) {                                \
        platform::ProcessTuning::useHugePages(argv, envp);                                          \
    }
