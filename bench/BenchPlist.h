#pragma once

namespace bench {

// quendle-bench plist FILE (argv[0] is FILE): the exit status.
int benchPlist(int argc, char **argv);

}  // namespace bench
