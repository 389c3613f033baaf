// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace wharvel::test {

// The built wharvel-cli on a pseudo-terminal of its own, as a user at a terminal runs it:
// standard input, output and error are the terminal, which is also its controlling terminal,
// so a Ctrl-C typed into it interrupts the program. The environment is that of
// runCliWithEnvironment().
class TerminalSession
{
public:
    TerminalSession(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {}, unsigned short rows = 50,
                    unsigned short columns = 200);
    ~TerminalSession(); // kills a program still running

    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool started() const { return m_pid > 0; }

    // Reads what the program writes until `done` holds for all of it read so far (true), or
    // `timeout` passes or the program closes the terminal (false).
    bool readUntil(const std::function<bool(std::string_view)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Everything written so far.
    const std::string& output() const { return m_output; }

    // Types the bytes, as the keyboard would: "\x03" is Ctrl-C.
    void type(std::string_view bytes);

    // Reads until the program exits and returns its exit code (128 + the signal that ended
    // it); -1 when it has not ended within `timeout`.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_output;
};

} // namespace wharvel::test
