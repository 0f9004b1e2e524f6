#pragma once

// Process-wide tuning a program asks for at the very start of main().

namespace platform {

class ProcessTuning {
public:
    // Asks the C library's allocator to back its heap with transparent huge pages, which
    // makes building large trees of values (a big property list, a bookmark file) much
    // faster: far fewer page faults on fresh memory. The allocator reads this setting only
    // at start-up, so when the environment does not already hold it, it is added and the
    // program re-executes itself once with the same arguments; the variable itself stops a
    // second re-execution. Does nothing when re-execution is not possible (or the process
    // runs with raised privileges); returns normally then. Call before anything else.
    static void useHugePages(char **argv);
};

}  // namespace platform
