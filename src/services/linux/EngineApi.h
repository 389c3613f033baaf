// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wharvel {

// Why a request to an engine's API got no answer.
enum class EngineApiError
{
    none,             // the engine answered: see the status
    noSocket,         // nothing at the socket's path: the engine is not installed or not running
    refused,          // a socket file nobody listens on: the engine stopped without removing it
    permissionDenied, // the caller may not connect (not in the engine's group, not its user)
    timedOut,         // no whole answer within the time-out
    failed,           // anything else: a broken or oversized answer, a dropped connection
};

// An engine's answer, or why there was none.
struct EngineResponse
{
    EngineApiError error = EngineApiError::failed;
    long status = 0;    // the HTTP status, when error is none
    std::string body;   // the answer's body, when error is none
    std::string detail; // what went wrong, for messages, when error is not none
};

// HTTP requests to a container engine's API on its Unix socket (Docker's, or Podman's
// compatible one). Every request opens a connection of its own and is bounded by a
// time-out, so a hung engine costs a caller at most that long. Thread-safe: requests share
// nothing. Never follows redirects, never goes through a proxy.
class EngineApi
{
public:
    explicit EngineApi(std::string socketPath,
                       std::chrono::milliseconds timeout = std::chrono::seconds(3));

    const std::string& socketPath() const { return m_socketPath; }

    // `target` is the request's path and query ("/containers/json"), already escaped.
    EngineResponse get(std::string_view target) const;
    // A POST without a body. `timeout` replaces the usual one for requests the engine takes
    // long over on purpose (stopping a container waits for it to exit).
    EngineResponse post(std::string_view target,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

    // Answers longer than this are dropped as broken: no engine's list comes near it.
    static constexpr std::size_t maxBodySize = 16 * 1024 * 1024;

private:
    EngineResponse request(bool post, std::string_view target,
                           std::chrono::milliseconds timeout) const;

    std::string m_socketPath;
    std::chrono::milliseconds m_timeout;
};

} // namespace wharvel
