// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wharvel::test {

struct CliRun
{
    int exitCode = -1; // the program's, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs the built wharvel-cli with the arguments and standard input from /dev/null, and
// collects both output streams until it exits. `whileRunning` gets the program's pid before
// any output is read. Fails the calling test when the program cannot start or stays silent
// for 30 s. With `asUser`, the program runs as that uid and gid with no supplementary groups
// (the test must be root to do that).
CliRun runCli(const std::vector<std::string>& arguments,
              const std::function<void(pid_t)>& whileRunning = {},
              std::optional<uid_t> asUser = std::nullopt);

// The same, calling `onOutput` with the program's pid and everything it has written to its
// standard output so far, each time more has come: to act on what the program says (stop it
// after its second screen, answer a prompt).
CliRun runCliWatching(const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string& out)>& onOutput);

// The same, with the test's environment changed: "NAME=value" sets a variable, "NAME" alone
// removes it. Every run starts from LC_ALL=C.UTF-8, so that the output's characters do not
// depend on the machine's locale; a test about the locale overrides it.
CliRun runCliWithEnvironment(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment);

// The environment runCliWithEnvironment() gives the program, as execve() takes it.
std::vector<std::string> cliEnvironment(const std::vector<std::string>& changes);

// The same, in a mount namespace of its own where /etc/hosts holds `hosts`: a host name then
// resolves to the addresses a test chooses. Needs root; the machine's file is not touched.
CliRun runCliWithHosts(const std::vector<std::string>& arguments, const std::string& hosts);

// The same, with at most `openFiles` descriptors (soft and hard limit, as `ulimit -n` sets
// them): standard input, output and error take three of them.
CliRun runCliWithOpenFileLimit(const std::vector<std::string>& arguments, int openFiles);

// The same for any program: a path, or a name looked up in PATH (openssl, a script).
CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::function<void(pid_t)>& whileRunning = {});

// Runs one of the program's commands inside the test process, against the services a test
// gives it, and collects what it writes: `command` writes to the two streams it is given
// (temporary files, where its writes and flushes behave as on a pipe) and returns its exit
// code.
CliRun runInProcess(const std::function<int(std::FILE* out, std::FILE* err)>& command);

} // namespace wharvel::test
