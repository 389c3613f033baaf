// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NamespacedListener.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/NetworkNamespace.h"

namespace wharvel::test {

namespace {

// The child's report: its port, or 0 and the error text after it.
int listenInNewNamespace(int report, std::uint16_t wanted)
{
    const auto fail = [report](const std::string& what) {
        const std::uint16_t none = 0;
        writeAll(report, std::string(reinterpret_cast<const char*>(&none), sizeof none) + what);
        return 1;
    };
    if (::unshare(CLONE_NEWNET) != 0)
        return fail(std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno));
    if (const std::string failure = bringLoopbackUp(); !failure.empty())
        return fail(failure);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(wanted);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(listener, 4) != 0)
        return fail(std::string("listener: ") + std::strerror(errno));
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int datagram = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (datagram < 0 || ::bind(datagram, reinterpret_cast<sockaddr*>(&address), sizeof address))
        return fail(std::string("UDP socket: ") + std::strerror(errno));
    const std::uint16_t port = ntohs(address.sin_port);
    writeAll(report, std::string(reinterpret_cast<const char*>(&port), sizeof port));
    for (;;)
        ::pause(); // until killed
}

} // namespace

NamespacedListener::NamespacedListener(std::optional<std::string> name, std::uint16_t port)
    : m_child([port](int report) { return listenInNewNamespace(report, port); })
{
    if (!m_child.receive(&m_port, sizeof m_port)) {
        m_failure = "the child ended before it reported";
        return;
    }
    if (m_port == 0) {
        m_failure = m_child.receiveAvailable();
        return;
    }
    const std::string nsPath = "/proc/" + std::to_string(m_child.pid()) + "/ns/net";
    struct stat status
    {};
    if (::stat(nsPath.c_str(), &status) != 0) {
        m_failure = "stat " + nsPath + ": " + std::strerror(errno);
        return;
    }
    m_inode = status.st_ino;
    if (!name)
        return;
    // What `ip netns attach <name> <pid>` does: the namespace file bind-mounted on an empty
    // file of /run/netns.
    ::mkdir("/run/netns", 0755);
    const std::string mountPoint = "/run/netns/" + *name;
    const int file = ::open(mountPoint.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (file < 0) {
        m_failure = "create " + mountPoint + ": " + std::strerror(errno);
        return;
    }
    ::close(file);
    if (::mount(nsPath.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m_failure = "bind-mount " + nsPath + ": " + std::strerror(errno);
        ::unlink(mountPoint.c_str());
        return;
    }
    m_mountPoint = mountPoint;
}

NamespacedListener::~NamespacedListener()
{
    if (m_mountPoint) {
        ::umount2(m_mountPoint->c_str(), MNT_DETACH);
        ::unlink(m_mountPoint->c_str());
    }
}

} // namespace wharvel::test
