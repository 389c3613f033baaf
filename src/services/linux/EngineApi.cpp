// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/linux/EngineApi.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace wharvel {
namespace {

// curl_global_init() must run before the first handle, once, and is not safe to race with
// itself on every platform libcurl supports.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct BodySink
{
    std::string body;
    bool overflowed = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* userData)
{
    auto* sink = static_cast<BodySink*>(userData);
    const size_t bytes = size * count;
    if (sink->body.size() + bytes > EngineApi::maxBodySize) {
        sink->overflowed = true;
        return 0; // makes curl stop with CURLE_WRITE_ERROR
    }
    sink->body.append(data, bytes);
    return bytes;
}

EngineResponse failure(EngineApiError error, std::string detail)
{
    EngineResponse response;
    response.error = error;
    response.detail = std::move(detail);
    return response;
}

// Sorts a failed connect() by the errno curl kept from it.
EngineResponse connectFailure(int osError, const std::string& socketPath)
{
    switch (osError) {
    case ENOENT:
    case ENOTDIR:
        return failure(EngineApiError::noSocket, "no socket at " + socketPath);
    case ECONNREFUSED:
        return failure(EngineApiError::refused, "nothing listens on " + socketPath);
    case EACCES:
    case EPERM:
        return failure(EngineApiError::permissionDenied, "permission denied on " + socketPath);
    default:
        return failure(EngineApiError::failed,
                       "cannot connect to " + socketPath + ": " +
                           (osError != 0 ? std::strerror(osError) : "unknown error"));
    }
}

} // namespace

EngineApi::EngineApi(std::string socketPath, std::chrono::milliseconds timeout)
    : m_socketPath(std::move(socketPath)), m_timeout(timeout)
{}

EngineResponse EngineApi::get(std::string_view target) const
{
    return request(false, target, m_timeout);
}

EngineResponse EngineApi::post(std::string_view target,
                               std::optional<std::chrono::milliseconds> timeout) const
{
    return request(true, target, timeout.value_or(m_timeout));
}

EngineResponse EngineApi::request(bool post, std::string_view target,
                                  std::chrono::milliseconds timeout) const
{
    if (target.empty() || target.front() != '/')
        return failure(EngineApiError::failed, "not a request path");
    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        return failure(EngineApiError::failed, "cannot start a request");
    CURL* curl = handle.get();

    // The host part names nothing: the socket is the address. Engines want a Host header
    // all the same, and "localhost" is what their own clients send.
    const std::string url = "http://localhost" + std::string(target);
    BodySink sink;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, m_socketPath.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Time-outs without signals: the caller is one thread among many.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, 0L);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        EngineResponse response;
        response.error = EngineApiError::none;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(sink.body);
        return response;
    }
    if (code == CURLE_COULDNT_CONNECT) {
        long osError = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        return connectFailure(static_cast<int>(osError), m_socketPath);
    }
    if (code == CURLE_OPERATION_TIMEDOUT)
        return failure(EngineApiError::timedOut, m_socketPath + " did not answer within " +
                                                     std::to_string(timeout.count()) + " ms");
    if (sink.overflowed)
        return failure(EngineApiError::failed, "the answer on " + m_socketPath + " is too large");
    return failure(EngineApiError::failed,
                   m_socketPath + ": " +
                       (errorText[0] != '\0' ? errorText : curl_easy_strerror(code)));
}

} // namespace wharvel
