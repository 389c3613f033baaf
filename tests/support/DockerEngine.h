// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/TemporaryFolder.h"

namespace wharvel::test {

// A real Docker engine for tests, with containers they run: a dockerd already running is
// used and left running; otherwise (root, /usr/sbin/dockerd there) one is started and
// stopped again at the end, and the iptables FORWARD policy it changes is put back. The
// image local/bb (busybox-static) is imported when missing. Only one dockerd can run on a
// machine: tests using this fixture hold the "docker" resource lock.
//
// The test programs' own command-line tools set the engine up (docker import, run, rm):
// Wharvel itself never runs them.
class DockerEngine
{
public:
    // A container publishing busybox's web server's port 80 on 127.0.0.1:hostPort.
    struct Container
    {
        std::string id;   // full, 64 hex digits
        std::string name; // "web-<pid>-<n>"
        std::uint16_t hostPort = 0;
        std::string address; // on Docker's bridge ("172.17.0.2")
        pid_t serverPid = 0; // the web server's pid as this machine sees it
    };

    // The engine, or nothing with why not in `skipReason`.
    static std::unique_ptr<DockerEngine> start(std::string& skipReason);
    ~DockerEngine();
    DockerEngine(const DockerEngine&) = delete;
    DockerEngine& operator=(const DockerEngine&) = delete;

    static constexpr const char* socketPath = "/var/run/docker.sock";

    // Runs a new container; fails the calling test and returns nothing when it cannot.
    std::optional<Container> runWebServer();

private:
    DockerEngine() = default;
    bool waitForSocket();
    bool importImage();

    TemporaryFolder m_folder;
    pid_t m_daemon = -1; // the dockerd started here, if any
    std::optional<std::string> m_forwardPolicy;
    std::vector<std::string> m_containers;
};

} // namespace wharvel::test
