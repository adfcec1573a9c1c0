// Continuing a helper process that stops itself (raise(SIGSTOP)) after it
// says so: on a loaded machine the test can hear it before it has stopped,
// and a SIGCONT sent then is lost, leaving the helper stopped for good.
#pragma once

#include <csignal>
#include <fstream>
#include <string>
#include <sys/types.h>

#include "support/pollwait.h"

namespace pq::test {

// Whether the process is stopped by a signal ('T' in /proc/<pid>/stat).
inline bool isStopped(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the command name, which is in parentheses and may
    // hold spaces.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// Waits until the process has stopped, then continues it. False when it
// never stopped (it is continued anyway).
inline bool continueOnceStopped(pid_t pid)
{
    const bool stopped = waitFor([pid] { return isStopped(pid); }, std::chrono::seconds(30));
    ::kill(pid, SIGCONT);
    return stopped;
}

} // namespace pq::test
