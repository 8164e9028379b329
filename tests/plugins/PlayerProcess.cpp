/*
 * Runs a command in a forked child under the timeout tool and collects its exit status, output and
 * peak memory. The output goes to two files in the run's folder and not to pipes, so the parent
 * can wait first and read afterwards without a full pipe blocking the child.
 */
#include "plugins/PlayerProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velmar::test {
namespace {

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

PlayerProcessRun RunPlayerProcess(const std::vector<std::string>& command,
                                  const std::filesystem::path& folder)
{
    const std::filesystem::path out = folder / ".player-out.txt";
    const std::filesystem::path err = folder / ".player-err.txt";
    std::vector<std::string> args{"timeout", "-s", "KILL", "120"};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not change before execvp.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    PlayerProcessRun run;
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stdio buffers inherited from the parent. Status 126
        // means the set-up failed, 127 below that exec did.
        if (in < 0 || o < 0 || e < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 also reports resource use, including that of descendants the child waited for, so the
    // player under timeout counts. On Linux ru_maxrss is in KiB.
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKib = static_cast<std::uint64_t>(usage.ru_maxrss);
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

}  // namespace velmar::test
