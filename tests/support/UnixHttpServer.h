// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/linux/UniqueFd.h"

namespace wharvel::test {

// A small HTTP/1.1 server on a Unix socket of its own, answering each request on a thread
// of its own with what the test's handler says: a stand-in for a container engine's API.
// One request per connection, as the engine clients under test make them.
class UnixHttpServer
{
public:
    struct Request
    {
        std::string method; // "GET", "POST"
        std::string target; // "/containers/json"
        std::string body;
    };

    struct Reply
    {
        Reply() = default;
        Reply(int status, std::string body = {}) : status(status), body(std::move(body)) {}

        int status = 200;
        std::string body;
        // Keep the connection open and never answer: an engine that hangs.
        bool hang = false;
        // Sent as it is instead of an HTTP answer: something else on the socket.
        std::optional<std::string> raw;
    };

    using Handler = std::function<Reply(const Request&)>;

    // Listens on `path` (removed first if a stale socket is there).
    UnixHttpServer(std::string path, Handler handler);
    ~UnixHttpServer();
    UnixHttpServer(const UnixHttpServer&) = delete;
    UnixHttpServer& operator=(const UnixHttpServer&) = delete;

    const std::string& path() const { return m_path; }
    // Every request so far, in arrival order.
    std::vector<Request> requests() const;

private:
    void serve();
    void answer(detail::UniqueFd connection);

    std::string m_path;
    Handler m_handler;
    detail::UniqueFd m_listener;
    detail::UniqueFd m_stop; // an eventfd the destructor signals
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;              // guarded by m_mutex
    std::vector<detail::UniqueFd> m_hungRequests; // only the server thread touches it
    std::thread m_thread;
};

} // namespace wharvel::test
