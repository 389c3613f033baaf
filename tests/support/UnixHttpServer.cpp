// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/UnixHttpServer.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wharvel::test {
namespace {

using detail::UniqueFd;

bool sendAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t count = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// The request's headers and body as far as its Content-Length says; empty on a broken one.
std::string readRequest(int fd, std::string& head)
{
    std::string data;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                head = data.substr(0, headEnd);
                std::string lower = head;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const auto field = lower.find("\r\ncontent-length:");
                if (field != std::string::npos)
                    length = std::stoul(lower.substr(field + 17));
            }
        }
        if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length)
            return data.substr(headEnd + 4, length);
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return {};
        data.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

UnixHttpServer::UnixHttpServer(std::string path, Handler handler)
    : m_path(std::move(path)), m_handler(std::move(handler))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + m_path);
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    ::unlink(m_path.c_str());
    m_listener = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_listener ||
        ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.get(), 16) != 0)
        throw std::runtime_error("cannot listen on " + m_path + ": " + std::strerror(errno));
    m_stop = UniqueFd(::eventfd(0, EFD_CLOEXEC));
    m_thread = std::thread([this] { serve(); });
}

UnixHttpServer::~UnixHttpServer()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stop.get(), &one, sizeof one);
    m_thread.join();
    ::unlink(m_path.c_str());
}

std::vector<UnixHttpServer::Request> UnixHttpServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void UnixHttpServer::serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listener.get(), POLLIN, 0}, {m_stop.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        UniqueFd connection(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection)
            answer(std::move(connection));
    }
}

void UnixHttpServer::answer(UniqueFd connection)
{
    std::string head;
    Request request;
    request.body = readRequest(connection.get(), head);
    if (head.empty())
        return;
    const auto firstSpace = head.find(' ');
    const auto secondSpace = head.find(' ', firstSpace + 1);
    request.method = head.substr(0, firstSpace);
    request.target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const Reply reply = m_handler(request);
    if (reply.hang) {
        m_hungRequests.push_back(std::move(connection));
        return;
    }
    if (reply.raw) {
        sendAll(connection.get(), *reply.raw);
        return;
    }
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\n";
    // 204 and 304 carry no body, and say nothing of one.
    if (reply.status != 204 && reply.status != 304)
        text += "Content-Type: application/json\r\nContent-Length: " +
                std::to_string(reply.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    if (reply.status != 204 && reply.status != 304)
        text += reply.body;
    sendAll(connection.get(), text);
}

} // namespace wharvel::test
