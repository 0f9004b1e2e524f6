// KxAuthorizedTool: writes the system crontab on behalf of the framework's privileged write,
// run as the super-user through pkexec. See AuthorizedToolRequest.h.
#include "framework/authorizedtool/AuthorizedToolRequest.h"

#include <unistd.h>

int main(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return authorizedtool::runRequest(arguments, STDIN_FILENO, authorizedtool::kSystemCrontabPath);
}
