// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/CliRun.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/linux/UniqueFd.h"

extern char** environ;

namespace wharvel::test {

using detail::UniqueFd;

namespace {

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// fork() and exec() with the privileges dropped in between. Only raw system calls run in the
// child: the test process may have other threads, and the child has only this one.
int spawnAsUser(pid_t& pid, uid_t uid, int out, int err, const char* program, char* const* argv,
                char* const* envp)
{
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0)
        return errno;
    pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(devNull);
        return error;
    }
    if (pid == 0) {
        if (::dup2(devNull, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0 || ::syscall(SYS_setgroups, 0, nullptr) != 0 ||
            ::syscall(SYS_setresgid, uid, uid, uid) != 0 ||
            ::syscall(SYS_setresuid, uid, uid, uid) != 0)
            ::_exit(126);
        ::execve(program, argv, envp);
        ::_exit(127);
    }
    ::close(devNull);
    return 0;
}

// Runs `program` with `argvStrings` (argv[0] first) and collects what it writes.
CliRun run(const char* program, std::vector<std::string> argvStrings,
           const std::function<void(pid_t)>& whileRunning, std::optional<uid_t> asUser = {},
           const std::vector<std::string>& environment = {},
           const std::function<void(pid_t, const std::string&)>& onOutput = {})
{
    std::vector<std::string> envStrings = cliEnvironment(environment);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    CliRun result;
    UniqueFd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return result;
    }
    std::vector<char*> argv;
    for (auto& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int spawned = 0;
    if (asUser) {
        spawned = spawnAsUser(pid, *asUser, outWrite.get(), errWrite.get(), program, argv.data(),
                              envp.data());
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
        // Nothing else of the test's: descriptor limits then count exactly.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        spawned = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }
    // Only the child's copies may keep the pipes open, or reading would never end.
    outWrite.reset();
    errWrite.reset();
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn " << program << ": " << std::strerror(spawned);
        return result;
    }
    if (whileRunning)
        whileRunning(pid);

    // Both streams at once: a program that fills one pipe while the test waits on the other
    // would never finish.
    UniqueFd* sources[2] = {&outRead, &errRead};
    std::string* sinks[2] = {&result.out, &result.err};
    while (outRead || errRead) {
        pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, 30000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            ADD_FAILURE() << "wharvel-cli wrote nothing for 30 s";
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (!*sources[i] || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(sources[i]->get(), buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                if (i == 0 && onOutput)
                    onOutput(pid, result.out);
            } else if (n == 0 || errno != EINTR)
                sources[i]->reset();
        }
    }
    outRead.reset();
    errRead.reset();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

} // namespace

std::vector<std::string> cliEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    const auto set = [&](const std::string& entry) {
        const std::string name = nameOf(entry);
        std::erase_if(result, [&](const std::string& e) { return nameOf(e) == name; });
        if (entry.find('=') != std::string::npos)
            result.push_back(entry);
    };
    for (char** e = environ; *e; ++e)
        result.emplace_back(*e);
    set("LC_ALL=C.UTF-8");
    for (const std::string& change : changes)
        set(change);
    return result;
}

CliRun runCliWithEnvironment(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment)
{
    std::vector<std::string> argv{WHARVEL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(WHARVEL_CLI, std::move(argv), {}, std::nullopt, environment);
}

CliRun runCli(const std::vector<std::string>& arguments,
              const std::function<void(pid_t)>& whileRunning, std::optional<uid_t> asUser)
{
    std::vector<std::string> argv{WHARVEL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(WHARVEL_CLI, std::move(argv), whileRunning, asUser);
}

CliRun runCliWatching(const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string& out)>& onOutput)
{
    std::vector<std::string> argv{WHARVEL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(WHARVEL_CLI, std::move(argv), {}, std::nullopt, {}, onOutput);
}

CliRun runCliWithHosts(const std::vector<std::string>& arguments, const std::string& hosts)
{
    char path[] = "/tmp/wharvel-hosts-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::write(fd, hosts.data(), hosts.size()) != static_cast<ssize_t>(hosts.size())) {
        ADD_FAILURE() << "cannot write a hosts file: " << std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    ::close(fd);
    // unshare's namespace keeps its mounts private: the bind mount ends with the program.
    std::vector<std::string> argv{
        "unshare", "--mount",  "sh", "-c", "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
        path,      WHARVEL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CliRun result = run("/usr/bin/unshare", std::move(argv), {});
    ::unlink(path);
    return result;
}

CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::function<void(pid_t)>& whileRunning)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(program.c_str(), std::move(argv), whileRunning);
}

CliRun runCliWithOpenFileLimit(const std::vector<std::string>& arguments, int openFiles)
{
    // The shell sets both limits, then becomes the program with the same descriptors.
    std::vector<std::string> argv{
        "sh", "-c", "ulimit -n " + std::to_string(openFiles) + " && exec \"$0\" \"$@\"",
        WHARVEL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run("/bin/sh", std::move(argv), {});
}

CliRun runInProcess(const std::function<int(std::FILE* out, std::FILE* err)>& command)
{
    CliRun result;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!out || !err) {
        ADD_FAILURE() << "tmpfile: " << std::strerror(errno);
    } else {
        result.exitCode = command(out, err);
        const auto drain = [](std::FILE* file) {
            std::fflush(file);
            std::rewind(file);
            std::string text;
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                text.append(buffer, n);
            return text;
        };
        result.out = drain(out);
        result.err = drain(err);
    }
    if (out)
        std::fclose(out);
    if (err)
        std::fclose(err);
    return result;
}

} // namespace wharvel::test
