// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DockerEngine.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/linux/UniqueFd.h"
#include "support/CliRun.h"

using namespace std::chrono_literals;

namespace wharvel::test {
namespace {

constexpr const char* dockerd = "/usr/sbin/dockerd";
constexpr const char* busybox = "/bin/busybox";
constexpr const char* image = "local/bb";

bool dockerdRunning()
{
    return runProgram("pgrep", {"-x", "dockerd"}).exitCode == 0;
}

// True once the engine answers its ping on the socket.
bool engineAnswers()
{
    const detail::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, DockerEngine::socketPath, sizeof address.sun_path - 1);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    const std::string request = "GET /_ping HTTP/1.0\r\nHost: localhost\r\n\r\n";
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return false;
    std::string answer;
    char buffer[512];
    ssize_t count = 0;
    while ((count = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(count));
    return answer.starts_with("HTTP/1.") && answer.find(" 200 ") != std::string::npos;
}

// A loopback port free now; docker-proxy takes it a moment later.
std::uint16_t freeLoopbackPort()
{
    const detail::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// True when the network namespace `netTcp` describes (/proc/net/tcp, /proc/<pid>/net/tcp)
// has a TCP socket listening on `port` at `address` (as the file writes it: 0100007F is
// 127.0.0.1, 00000000 every address).
bool listening(const std::string& netTcp, const std::string& address, std::uint16_t port)
{
    char local[64];
    std::snprintf(local, sizeof local, "%s:%04X", address.c_str(), port);
    std::ifstream table(netTcp);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state;
        fields >> slot >> localAddress >> remoteAddress >> state;
        if (localAddress == local && state == "0A")
            return true;
    }
    return false;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::unique_ptr<DockerEngine> DockerEngine::start(std::string& skipReason)
{
    if (!std::filesystem::exists(dockerd) || !std::filesystem::exists("/usr/bin/docker")) {
        skipReason = "needs docker.io (dockerd and docker)";
        return nullptr;
    }
    if (!std::filesystem::exists(busybox)) {
        skipReason = "needs busybox-static for the containers' image";
        return nullptr;
    }
    if (::geteuid() != 0) {
        skipReason = "needs root to run a Docker engine";
        return nullptr;
    }
    std::unique_ptr<DockerEngine> engine(new DockerEngine);
    if (!dockerdRunning()) {
        const CliRun policy = runProgram("iptables", {"-S", "FORWARD"});
        if (policy.exitCode == 0 && policy.out.starts_with("-P FORWARD "))
            engine->m_forwardPolicy = trimmed(policy.out.substr(11, policy.out.find('\n') - 11));
        const std::string log = engine->m_folder / "dockerd.log";
        engine->m_daemon = ::fork();
        if (engine->m_daemon == 0) {
            const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
            ::setsid();
            ::execl(dockerd, dockerd, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (engine->m_daemon < 0) {
            skipReason = "cannot start dockerd";
            return nullptr;
        }
    }
    if (!engine->waitForSocket()) {
        ADD_FAILURE() << "the Docker engine does not answer on " << socketPath;
        return nullptr;
    }
    if (!engine->importImage())
        return nullptr;
    return engine;
}

bool DockerEngine::waitForSocket()
{
    // A hang guard: dockerd takes a few seconds on a cold machine.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!engineAnswers()) {
        if (m_daemon > 0 && ::waitpid(m_daemon, nullptr, WNOHANG) == m_daemon) {
            m_daemon = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

bool DockerEngine::importImage()
{
    if (runProgram("docker", {"image", "inspect", image}).exitCode == 0)
        return true;
    const auto root = m_folder.path() / "rootfs";
    std::filesystem::create_directories(root / "bin");
    std::filesystem::copy_file(busybox, root / "bin/busybox");
    for (const char* applet : {"sh", "httpd", "sleep"})
        std::filesystem::create_symlink("busybox", root / "bin" / applet);
    const std::string archive = m_folder / "rootfs.tar";
    const CliRun tar = runProgram("tar", {"-C", root.string(), "-cf", archive, "."});
    if (tar.exitCode != 0) {
        ADD_FAILURE() << "tar: " << tar.err;
        return false;
    }
    const CliRun imported = runProgram("docker", {"import", archive, image});
    if (imported.exitCode != 0) {
        ADD_FAILURE() << "docker import: " << imported.err;
        return false;
    }
    return true;
}

std::optional<DockerEngine::Container> DockerEngine::runWebServer()
{
    Container container;
    container.name =
        "web-" + std::to_string(::getpid()) + "-" + std::to_string(m_containers.size());
    // busybox's shell as the container's first process: it ends on SIGTERM only with a
    // handler of its own (the kernel keeps default signals from a namespace's init), so a
    // stop ends it at once instead of after the engine's grace period.
    const std::string script = "trap 'exit 0' TERM; /bin/busybox httpd -f -p 80 & wait";
    CliRun run;
    // The port was free a moment ago; another program may have taken it since.
    for (int attempt = 0; attempt < 3; ++attempt) {
        container.hostPort = freeLoopbackPort();
        run = runProgram("docker", {"run", "-d", "--name", container.name, "-p",
                                    "127.0.0.1:" + std::to_string(container.hostPort) + ":80",
                                    image, "/bin/sh", "-c", script});
        if (run.exitCode == 0)
            break;
        runProgram("docker", {"rm", "-f", container.name});
    }
    if (run.exitCode != 0) {
        ADD_FAILURE() << "docker run: " << run.err;
        return std::nullopt;
    }
    container.id = trimmed(run.out);
    m_containers.push_back(container.id);
    const CliRun inspect = runProgram(
        "docker", {"inspect", "-f", "{{.NetworkSettings.IPAddress}} {{.State.Pid}}", container.id});
    const auto blank = inspect.out.find(' ');
    if (inspect.exitCode != 0 || blank == std::string::npos) {
        ADD_FAILURE() << "docker inspect: " << inspect.err;
        return std::nullopt;
    }
    container.address = inspect.out.substr(0, blank);
    const pid_t shell = std::stoi(inspect.out.substr(blank + 1));
    // The web server is the shell's child; it may take a moment to start.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (container.serverPid == 0 && std::chrono::steady_clock::now() < deadline) {
        const CliRun children = runProgram("pgrep", {"-P", std::to_string(shell), "-x", "busybox"});
        if (children.exitCode == 0)
            container.serverPid = std::stoi(children.out);
        else
            std::this_thread::sleep_for(20ms);
    }
    if (container.serverPid == 0) {
        ADD_FAILURE() << "the container's web server did not start";
        return std::nullopt;
    }
    // Both ends are ready once the forwarder listens on the host and the web server in the
    // container's namespace (on IPv6's any address where the container has IPv6).
    const std::string inside = "/proc/" + std::to_string(container.serverPid) + "/net/tcp";
    while (!(
        listening("/proc/net/tcp", "0100007F", container.hostPort) &&
        (listening(inside, "00000000", 80) || listening(inside + "6", std::string(32, '0'), 80)))) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the container's port is not listening: host "
                          << listening("/proc/net/tcp", "0100007F", container.hostPort) << ", "
                          << inside << ":\n"
                          << std::ifstream(inside).rdbuf() << std::ifstream(inside + "6").rdbuf();
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
    return container;
}

DockerEngine::~DockerEngine()
{
    for (const std::string& id : m_containers)
        runProgram("docker", {"rm", "-f", id});
    if (m_daemon > 0) {
        ::kill(m_daemon, SIGTERM);
        // dockerd stops its containerd and then itself; a hang guard of a minute, then kill.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (::waitpid(m_daemon, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_daemon, SIGKILL);
                ::waitpid(m_daemon, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    if (m_daemon > 0 && m_forwardPolicy)
        runProgram("iptables", {"-P", "FORWARD", *m_forwardPolicy});
}

} // namespace wharvel::test
