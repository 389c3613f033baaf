// SPDX-License-Identifier: GPL-3.0-or-later
#include "integration/polkit/PolkitFixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/CliRun.h"

extern char** environ;

namespace wharvel::test {

namespace {

constexpr const char* busSocket = "/run/dbus/system_bus_socket";
constexpr const char* actionFile =
    "/usr/share/polkit-1/actions/org.wharvel.Wharvel.e2e-test.policy";
constexpr const char* rulesFile = "/etc/polkit-1/rules.d/49-wharvel-e2e-test.rules";

// Runs a program with fixed arguments (no shell) and returns its exit status; what it wrote
// to its standard output goes to `output`.
int run(const std::vector<std::string>& argv, std::string* output = nullptr)
{
    const CliRun result = runProgram(argv[0], {argv.begin() + 1, argv.end()});
    if (output)
        *output = result.out;
    return result.exitCode;
}

bool busAnswers()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", busSocket);
    const bool answers =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return answers;
}

bool polkitOnBus()
{
    std::string reply;
    run({"/usr/bin/dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
         "string:org.freedesktop.PolicyKit1"},
        &reply);
    return reply.find("boolean true") != std::string::npos;
}

bool writeFile(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

uid_t PolkitFixture::uidOf(const char* user)
{
    const passwd* entry = ::getpwnam(user);
    return entry ? entry->pw_uid : static_cast<uid_t>(-1);
}

gid_t PolkitFixture::gidOf(const char* user)
{
    const passwd* entry = ::getpwnam(user);
    return entry ? entry->pw_gid : static_cast<gid_t>(-1);
}

std::string PolkitFixture::setUp(const std::string& policyText, const std::string& actionId)
{
    for (const char* tool : {"/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd", "/usr/bin/dbus-daemon",
                             "/usr/bin/dbus-send", "/usr/sbin/useradd"}) {
        if (::access(tool, X_OK) != 0)
            return std::string(tool) + " is missing (scripts/setup.sh installs it)";
    }
    for (const char* user : {allowedUser, refusedUser}) {
        if (::getpwnam(user))
            continue;
        if (run({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell",
                 "/usr/sbin/nologin", user}) != 0)
            return std::string("useradd ") + user + " failed";
        m_createdUsers.emplace_back(user);
    }

    // polkitd reads actions and rules when it starts and again whenever they change.
    ::mkdir("/etc/polkit-1/rules.d", 0755);
    if (!writeFile(actionFile, policyText))
        return "cannot install the test action";
    m_installedFiles.emplace_back(actionFile);
    const std::string rules = "polkit.addRule(function(action, subject) {\n"
                              "    if (action.id != \"" +
                              actionId +
                              "\") return polkit.Result.NOT_HANDLED;\n"
                              "    if (subject.user == \"" +
                              allowedUser +
                              "\") return polkit.Result.YES;\n"
                              "    if (subject.user == \"" +
                              refusedUser +
                              "\") return polkit.Result.NO;\n"
                              "    return polkit.Result.NOT_HANDLED;\n"
                              "});\n";
    if (!writeFile(rulesFile, rules))
        return "cannot install the test rules";
    m_installedFiles.emplace_back(rulesFile);

    if (!busAnswers()) {
        ::mkdir("/run/dbus", 0755);
        ::unlink("/run/dbus/pid"); // left by a bus that is gone: it would stop a new one
        std::string printed;
        if (run({"/usr/bin/dbus-daemon", "--system", "--fork", "--print-pid"}, &printed) != 0)
            return "dbus-daemon --system did not start";
        m_busPid = static_cast<pid_t>(std::atoi(printed.c_str()));
    }
    if (!polkitOnBus()) {
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        char* args[] = {const_cast<char*>("/usr/lib/polkit-1/polkitd"),
                        const_cast<char*>("--no-debug"), nullptr};
        const int error =
            ::posix_spawn(&m_polkitdPid, args[0], nullptr, &attributes, args, environ);
        ::posix_spawnattr_destroy(&attributes);
        if (error != 0)
            return "polkitd did not start";
        for (int i = 0; i < 200 && !polkitOnBus(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!polkitOnBus())
            return "polkitd did not appear on the system bus";
    } else {
        // A polkitd that was already running picks the files up through inotify.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return {};
}

void PolkitFixture::tearDown()
{
    stop(m_polkitdPid);
    stop(m_busPid);
    for (const std::string& file : m_installedFiles)
        ::unlink(file.c_str());
    m_installedFiles.clear();
    for (const std::string& user : m_createdUsers)
        run({"/usr/sbin/userdel", user});
    m_createdUsers.clear();
}

} // namespace wharvel::test
