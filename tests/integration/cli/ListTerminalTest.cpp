// SPDX-License-Identifier: GPL-3.0-or-later
// wharvel-cli list as a terminal user and a script see it: --watch on a real pseudo-terminal,
// colours and NO_COLOR, ASCII output in a non-UTF-8 locale, CSV, sorting, and the program's
// error messages.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cli/ListCommand.h"
#include "services/linux/UniqueFd.h"
#include "support/CliRun.h"
#include "support/FakeServices.h"
#include "support/SocketHelperProcess.h"
#include "support/TerminalSession.h"

namespace wharvel {
namespace {

using testing::HasSubstr;
using testing::Not;

// A TCP listener of this test process on 127.0.0.1.
class OwnListener
{
public:
    OwnListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!m_fd || ::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd.get(), 1) != 0 ||
            ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
        m_port = ntohs(address.sin_port);
    }
    std::string port() const { return std::to_string(m_port); }
    void close() { m_fd.reset(); }

private:
    detail::UniqueFd m_fd;
    std::uint16_t m_port = 0;
};

std::string self()
{
    return std::to_string(::getpid());
}

bool matches(std::string_view text, const std::string& pattern)
{
    return std::regex_search(text.begin(), text.end(), std::regex(pattern));
}

// On a terminal the list is redrawn in place on the alternate screen; a listener opened while
// it runs appears marked "+", and once closed it is shown one more time marked "-". Ctrl-C
// ends the watch with status 0 and gives the terminal its screen back.
TEST(ListWatch, RedrawsInPlaceMarkingNewAndVanishedSockets)
{
    test::TerminalSession terminal({"list", "--watch", "0.1", "--pid", self()});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.readUntil([](std::string_view out) {
        return out.find("PROCESS") != std::string_view::npos;
    })) << terminal.output();
    EXPECT_TRUE(terminal.output().starts_with("\033[?1049h")) << "not on the alternate screen";

    OwnListener listener;
    const std::string port = listener.port();
    // The mark in green, then the row with its state in the state's colour.
    const std::string added = "\033\\[1;32m\\+\033\\[0m +" + port + " +TCP +\033\\[32mLISTEN";
    ASSERT_TRUE(terminal.readUntil([&](std::string_view out) { return matches(out, added); }))
        << terminal.output();

    listener.close();
    // The mark in red, then the whole row faint.
    const std::string removed = "\033\\[1;31m-\033\\[0m \033\\[2m *" + port + " +TCP +LISTEN";
    const std::size_t before = terminal.output().size();
    ASSERT_TRUE(terminal.readUntil([&](std::string_view out) {
        return matches(out.substr(before), removed);
    })) << terminal.output();
    // Shown once: the next screen has no row for it.
    const std::size_t gone = terminal.output().size();
    ASSERT_TRUE(terminal.readUntil([&](std::string_view out) {
        return out.substr(gone).find("\033[J") != std::string_view::npos;
    }));

    terminal.type("\x03");
    EXPECT_EQ(terminal.finish(), 0);
    const std::string& out = terminal.output();
    EXPECT_TRUE(out.ends_with("\033[?25h\033[?1049l")) << "screen not restored";
    // Every screen starts at the top left: nothing scrolls.
    std::size_t homes = 0;
    for (std::size_t at = out.find("\033[H"); at != std::string::npos;
         at = out.find("\033[H", at + 1))
        ++homes;
    EXPECT_GE(homes, 3U);
}

// Off a terminal each scan is written after the last, headed by its time, with no escape
// sequence; SIGTERM ends it as Ctrl-C would.
TEST(ListWatch, OffATerminalWritesSuccessiveSnapshots)
{
    OwnListener listener;
    const std::string heading = "Every 0.1s: wharvel-cli list";
    const auto headings = [&](const std::string& out) {
        std::size_t count = 0;
        for (std::size_t at = out.find(heading); at != std::string::npos;
             at = out.find(heading, at + 1))
            ++count;
        return count;
    };
    bool stopped = false;
    const test::CliRun run = test::runCliWatching({"list", "--watch", "0.1", "--pid", self()},
                                                  [&](pid_t pid, const std::string& out) {
                                                      // Stopped wherever it is in its second
                                                      // snapshot: only the end is asked for.
                                                      if (!stopped && headings(out) >= 2) {
                                                          ::kill(pid, SIGTERM);
                                                          stopped = true;
                                                      }
                                                  });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(headings(run.out), 2U) << run.out;
    EXPECT_EQ(run.out.find('\033'), std::string::npos);
    EXPECT_TRUE(matches(run.out, "^Every 0\\.1s: wharvel-cli list  [0-9:]{8}  1 socket, 0 new, "
                                 "0 gone\n\n +PORT +PROTO"))
        << run.out;
    EXPECT_TRUE(run.out.ends_with("\n\n")) << "a snapshot ends with an empty line";
    EXPECT_THAT(run.out, HasSubstr(listener.port()));

    for (const char* value : {"0", "0.05", "abc", "1e9"})
        EXPECT_EQ(test::runCli({"list", "--watch", value}).exitCode, 2) << value;
    EXPECT_EQ(test::runCli({"list", "--watch", "--json"}).exitCode, 2);
}

// Colour only where a person reads it: on a terminal by default, never in a pipe unless
// asked; NO_COLOR turns the default off (an empty NO_COLOR counts as unset), --color=always
// overrides it.
TEST(ListColor, TerminalPipeNoColorAndTheOption)
{
    OwnListener listener;
    struct Case
    {
        bool terminal;
        std::vector<std::string> options;
        std::vector<std::string> environment;
        bool coloured;
    };
    const std::vector<Case> cases = {
        {false, {}, {}, false},
        {false, {"--color=auto"}, {}, false},
        {false, {"--color=always"}, {}, true},
        {false, {"--color=always"}, {"NO_COLOR=1"}, true},
        {true, {}, {"TERM=xterm", "NO_COLOR"}, true},
        {true, {}, {"TERM=xterm", "NO_COLOR=1"}, false},
        {true, {}, {"TERM=xterm", "NO_COLOR="}, true},
        {true, {}, {"TERM=dumb", "NO_COLOR"}, false},
        {true, {"--color=never"}, {"TERM=xterm", "NO_COLOR"}, false},
        {true, {"--color", "always"}, {"TERM=xterm", "NO_COLOR=1"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"list", "--pid", self()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::string out;
        int code = -1;
        if (c.terminal) {
            test::TerminalSession terminal(arguments, c.environment);
            code = terminal.finish();
            out = terminal.output();
        } else {
            const test::CliRun run = test::runCliWithEnvironment(arguments, c.environment);
            code = run.exitCode;
            out = run.out;
        }
        SCOPED_TRACE(testing::PrintToString(c.options) + testing::PrintToString(c.environment) +
                     (c.terminal ? " on a terminal" : " in a pipe"));
        EXPECT_EQ(code, 0);
        ASSERT_THAT(out, HasSubstr(listener.port()));
        if (c.coloured)
            EXPECT_THAT(out, HasSubstr("\033[32mLISTEN\033[0m"));
        else
            EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    }
    EXPECT_EQ(test::runCli({"list", "--color=sometimes"}).exitCode, 2);
}

// In a locale whose character set is not UTF-8 every byte written is ASCII: our own dash
// becomes "-", and a process name's bytes outside ASCII are written as escapes. In UTF-8 the
// same name is shown as it is.
TEST(ListLocale, NonUtf8LocaleWritesOnlyAscii)
{
    const std::string name = "caf\xC3\xA9-\xE2\x80\x94";
    std::string hex;
    for (const unsigned char c : name) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    test::HelperProcess helper({"name", hex, "tcp-listen", "127.0.0.1"});
    const std::string pid = std::to_string(helper.pid());
    for (const std::vector<std::string>& locale :
         {std::vector<std::string>{"LC_ALL", "LC_CTYPE", "LANG=C"},
          std::vector<std::string>{"LC_ALL=POSIX"}}) {
        SCOPED_TRACE(testing::PrintToString(locale));
        const test::CliRun run = test::runCliWithEnvironment({"list", "--pid", pid}, locale);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(std::all_of(run.out.begin(), run.out.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << run.out;
        EXPECT_TRUE(matches(run.out, "LISTEN +127\\.0\\.0\\.1 +- +")) << run.out;
        EXPECT_THAT(run.out, HasSubstr("caf\\xc3\\xa9-\\xe2\\x80\\x94\n"));
    }
    const test::CliRun utf8 = test::runCli({"list", "--pid", pid});
    EXPECT_THAT(utf8.out, HasSubstr("127.0.0.1  \u2014 "));
    EXPECT_THAT(utf8.out, HasSubstr(name + "\n"));
}

// For scripts: CSV with one quoted field per need, no header when asked, and the sort keys.
std::string listed(const std::vector<PortInfo>& ports, const cli::ListOptions& options)
{
    test::FixedScanner scanner(ports);
    const test::CliRun run = test::runInProcess(
        [&](std::FILE* out, std::FILE* err) { return cli::runList(scanner, options, out, err); });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

PortInfo record(std::uint16_t port, SocketState state, std::optional<PortProcess> process,
                std::optional<std::string> user, std::optional<std::uint32_t> uid)
{
    PortInfo p{port, TransportProtocol::tcp, state, "127.0.0.1", std::nullopt, std::move(process)};
    p.user = std::move(user);
    p.uid = uid;
    p.inode = port;
    return p;
}

const std::vector<PortInfo>& sample()
{
    static const std::vector<PortInfo> ports = [] {
        std::vector<PortInfo> p = {
            record(8080, SocketState::established, PortProcess{300, "node", "/usr/bin/node", {}},
                   "Zoe", 1001),
            record(22, SocketState::listen, PortProcess{12, "sshd", "/usr/sbin/sshd", {}}, "root",
                   0),
            record(5432, SocketState::closeWait, std::nullopt, std::nullopt, 2000),
            record(631, SocketState::timeWait, std::nullopt, std::nullopt, std::nullopt),
            record(443, SocketState::listen,
                   PortProcess{55, "Caddy, \"the\" server", "/usr/bin/caddy", {}}, "alice", 1000),
        };
        p[0].remoteAddress = "10.0.0.2";
        p[0].remotePort = 51000;
        return p;
    }();
    return ports;
}

std::vector<std::string> firstColumn(const std::string& text)
{
    std::vector<std::string> ports;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        ports.push_back(line.substr(0, line.find(',')));
        start = end + 1;
    }
    return ports;
}

TEST(ListForScripts, CsvHeaderAndSortKeys)
{
    cli::ListOptions csv{};
    csv.csv = true;
    EXPECT_EQ(listed(sample(), csv),
              "port,protocol,state,localAddress,remoteAddress,remotePort,user,uid,pid,process\n"
              "8080,TCP,ESTABLISHED,127.0.0.1,10.0.0.2,51000,Zoe,1001,300,node\n"
              "22,TCP,LISTEN,127.0.0.1,,,root,0,12,sshd\n"
              "5432,TCP,CLOSE_WAIT,127.0.0.1,,,,2000,,\n"
              "631,TCP,TIME_WAIT,127.0.0.1,,,,,,\n"
              "443,TCP,LISTEN,127.0.0.1,,,alice,1000,55,\"Caddy, \"\"the\"\" server\"\n");

    csv.header = false;
    struct Case
    {
        cli::ListSort key;
        std::vector<std::string> ports;
    };
    // Ties keep the scanner's order; rows without the key's value go last.
    const std::vector<Case> cases = {
        {cli::ListSort::port, {"22", "443", "631", "5432", "8080"}},
        {cli::ListSort::pid, {"22", "443", "8080", "5432", "631"}},
        {cli::ListSort::process, {"443", "8080", "22", "5432", "631"}},
        {cli::ListSort::state, {"22", "443", "8080", "5432", "631"}},
        {cli::ListSort::user, {"443", "22", "8080", "5432", "631"}},
    };
    for (const Case& c : cases) {
        csv.sort = c.key;
        EXPECT_EQ(firstColumn(listed(sample(), csv)), c.ports) << static_cast<int>(c.key);
    }

    cli::ListOptions table{};
    table.header = false;
    table.sort = cli::ListSort::port;
    const std::string text = listed(sample(), table);
    EXPECT_TRUE(text.starts_with("  22  TCP  LISTEN")) << text;
    EXPECT_THAT(text, Not(HasSubstr("PORT")));

    // The options as the program takes them.
    OwnListener listener;
    const test::CliRun run =
        test::runCli({"list", "--csv", "--no-header", "--sort", "port", "--pid", self()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, listener.port() + ",TCP,LISTEN,127.0.0.1,,,root,0," + self() +
                           ",cli_terminal_test\n");
    EXPECT_EQ(test::runCli({"list", "--csv", "--json"}).exitCode, 2);
    EXPECT_EQ(test::runCli({"list", "--sort", "size"}).exitCode, 2);
}

// --wide as the program takes it: SERVICE comes before PROCESS, with and without --traffic, in
// the table only; what stands behind a test process depends on the machine, so only its shape
// is checked here (the cells: ListCommandTest).
TEST(ListForScripts, WideAddsTheServiceColumnBeforeProcess)
{
    OwnListener listener;
    const struct
    {
        std::vector<std::string> options;
        std::size_t cells; // SERVICE is one cell; a PROCESS name of the test has no space
    } cases[] = {
        {{"--wide"}, 9},
        {{"--wide", "--traffic"}, 12},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"list", "--pid", self(), "--color", "never"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        const test::CliRun run = test::runCli(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            rows.emplace_back(std::istream_iterator<std::string>(words),
                              std::istream_iterator<std::string>());
        }
        ASSERT_EQ(rows.size(), 2U) << run.out;
        EXPECT_EQ(rows[0].size(), c.cells);
        EXPECT_EQ(rows[0][c.cells - 2], "SERVICE");
        EXPECT_EQ(rows[0].back(), "PROCESS");
        EXPECT_EQ(rows[1].size(), c.cells) << run.out;
        EXPECT_EQ(rows[1].front(), listener.port());
        EXPECT_EQ(rows[1].back(), "cli_terminal_test");
    }
    // The CSV for scripts keeps its columns.
    const test::CliRun csv =
        test::runCli({"list", "--csv", "--no-header", "--wide", "--pid", self()});
    EXPECT_EQ(csv.out, listener.port() + ",TCP,LISTEN,127.0.0.1,,,root,0," + self() +
                           ",cli_terminal_test\n");
}

// Every error starts with the program's name, the argument parser's own included; a mistyped
// command gets the closest one suggested (which one: CommandNamesTest).
TEST(CliErrors, NameTheProgramAndSuggestTheClosestCommand)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {{}, "wharvel-cli: A subcommand is required"},
        {{"kil", "3000"}, "wharvel-cli: unknown command 'kil'; did you mean 'kill'?"},
        {{"lsit"}, "wharvel-cli: unknown command 'lsit'; did you mean 'list'?"},
        {{"--", "scna", "x"}, "wharvel-cli: unknown command 'scna'; did you mean 'scan'?"},
        {{"ins"}, "wharvel-cli: unknown command 'ins'; did you mean 'inspect'?"},
        {{"frobnicate"}, "wharvel-cli: unknown command 'frobnicate'"},
        {{"x\x1b[2J"}, "wharvel-cli: unknown command 'x\\x1b[2J'"},
        {{"list", "--bogus"}, "wharvel-cli: The following argument was not expected: --bogus"},
        {{"list", "--pid", "0"}, "wharvel-cli: --pid: \"0\" is not a process id above 0"},
        {{"scan"}, "wharvel-cli: host is required"},
        {{"scan", "localhost", "--ports", "0"},
         "wharvel-cli: scan: invalid --ports: port 0 cannot be scanned; ports are 1-65535"},
        {{"inspect", "abc"},
         "wharvel-cli: inspect: invalid pid \"abc\": expected a number above 0"},
        {{"kill", "nope"}, "wharvel-cli: kill: invalid target \"nope\""},
    };
    for (const Case& c : cases) {
        const test::CliRun run = test::runCli(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with(c.firstLine)) << run.err;
    }
}

} // namespace
} // namespace wharvel
