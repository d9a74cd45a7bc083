#include "trialload.h"

#include "descriptor.h"
#include "platform/clock.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zpPlatform
{

namespace
{

// What the child writes once the loader has come back.
constexpr char kLoaderReturned = 'r';
// How long one wait for the child's word lasts before the clock is read again.
constexpr int kPollSliceMs = 20;

// The child of a process that may run other threads: it calls only what takes no lock another
// thread could have held at the fork, apart from the loader, whose lock the fork resets.
[[noreturn]] void LoadInChild(const char* path, int report)
{
    // A crash is what is looked for here: no core file and no crash report of it.
    prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The parent's handlers (a sanitizer's among them) would report the crash as their own.
    for (const int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS})
        signal(crash, SIG_DFL);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0)
    {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    dlopen(path, RTLD_NOW | RTLD_LOCAL);
    const char returned = kLoaderReturned;
    const ssize_t written = write(report, &returned, 1);
    _exit(written == 1 ? 0 : 1);
}

// True when the child said the loader came back; false when it ended without a word or the
// time ran out (`timedOut` is then set).
bool WaitForWord(int fd, bool& timedOut)
{
    const uint64_t deadline = NowMilliseconds() + kTrialLoadTimeoutMs;
    for (;;)
    {
        pollfd ready{fd, POLLIN, 0};
        const int events = poll(&ready, 1, kPollSliceMs);
        if (events < 0 && errno != EINTR)
            return false;
        if (events > 0)
        {
            char word = 0;
            const ssize_t got = read(fd, &word, 1);
            if (got < 0 && errno == EINTR)
                continue;
            return got == 1 && word == kLoaderReturned;
        }
        if (NowMilliseconds() >= deadline)
        {
            timedOut = true;
            return false;
        }
    }
}

// The child's exit status; false when it cannot be had (another part of the program reaped it).
bool Reap(pid_t child, int& status)
{
    for (;;)
    {
        if (waitpid(child, &status, 0) == child)
            return true;
        if (errno != EINTR)
            return false;
    }
}

std::string HowItEnded(bool reaped, int status)
{
    const std::string damaged = "the file is damaged: a test load of it ended ";
    if (reaped && WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return damaged + "with signal " + std::to_string(signal) +
               (name ? std::string(" (") + name + ")" : "");
    }
    if (reaped && WIFEXITED(status))
        return damaged + "the process with exit status " + std::to_string(WEXITSTATUS(status));
    return damaged + "the process";
}

} // namespace

std::string TrialLoadProblem(const std::string& path)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::string("cannot make a test load of it: ") + std::strerror(errno);
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    const pid_t child = fork();
    if (child < 0)
        return std::string("cannot make a test load of it: ") + std::strerror(errno);
    if (child == 0)
        LoadInChild(path.c_str(), writeEnd.Get());
    ::close(writeEnd.Release());

    bool timedOut = false;
    const bool returned = WaitForWord(readEnd.Get(), timedOut);
    if (timedOut)
        kill(child, SIGKILL);
    int status = 0;
    const bool reaped = Reap(child, status);
    if (returned)
        return "";
    if (timedOut)
        return "a test load of it did not finish within " + std::to_string(kTrialLoadTimeoutMs / 1000) +
               " seconds";
    return HowItEnded(reaped, status);
}

} // namespace zpPlatform
