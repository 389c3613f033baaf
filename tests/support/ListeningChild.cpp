// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ListeningChild.h"

#include <csignal>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wharvel::test {

ListeningChild::ListeningChild(std::optional<uid_t> uid)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0))
            ::_exit(90);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(91);
        const std::uint16_t port = ntohs(address.sin_port);
        if (::write(fds[1], &port, sizeof port) != sizeof port)
            ::_exit(92);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    const ssize_t got = ::read(fds[0], &m_port, sizeof m_port);
    ::close(fds[0]);
    if (got != sizeof m_port) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("the listening child did not start");
    }
}

ListeningChild::~ListeningChild()
{
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

bool ListeningChild::alive() const
{
    // A zombie left by a signal is not alive: it is reaped only here, in the destructor.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

} // namespace wharvel::test
