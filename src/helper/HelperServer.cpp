// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/HelperServer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "helper/HelperFrames.h"
#include "helper/HelperProtocol.h"

namespace wharvel::helper {

namespace {

// A list is written in pieces of about this size: the reader starts decoding while the rest
// is still being encoded, and the buffer never holds the whole answer.
constexpr std::size_t flushThreshold = 64 * 1024;

} // namespace

HelperServer::HelperServer(PortScanning& scanner, ProcessManaging& manager,
                           ConnectionClosing& closer, int input, int output)
    : m_scanner(scanner), m_manager(manager), m_closer(closer), m_input(input), m_output(output)
{}

int HelperServer::run()
{
    appendGreeting(m_out);
    if (!flush())
        return 1;

    std::vector<char> buffer(maxRequestBytes * 2);
    std::string line;
    // After an oversized request, the rest of it up to its newline is skipped unread.
    bool skipping = false;
    for (;;) {
        const ssize_t got = ::read(m_input, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (got == 0)
            return 0; // the window closed its end: the session is over
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        std::size_t pos = 0;
        while (pos < chunk.size()) {
            const std::size_t newline = chunk.find('\n', pos);
            const std::string_view piece =
                chunk.substr(pos, newline == std::string_view::npos ? newline : newline - pos);
            pos = newline == std::string_view::npos ? chunk.size() : newline + 1;
            if (!skipping) {
                if (line.size() + piece.size() >= maxRequestBytes) {
                    line.clear();
                    skipping = true;
                    appendRefusal(
                        m_out, Refusal{std::nullopt, RefusalCode::oversized, "request too long"});
                    if (!flush())
                        return 1;
                } else {
                    line.append(piece);
                }
            }
            if (newline == std::string_view::npos)
                break;
            if (skipping) {
                skipping = false;
                continue;
            }
            if (!handleLine(line))
                return 1;
            line.clear();
        }
    }
}

bool HelperServer::handleLine(std::string_view line)
{
    auto request = parseRequest(line);
    if (!request) {
        appendRefusal(m_out, request.error());
        return flush();
    }
    // Ids only grow: a line read again (a replay, or a window confused about what it sent)
    // never signals a second time.
    if (request->id <= m_lastId) {
        appendRefusal(m_out, Refusal{request->id, RefusalCode::replayed, "id already used"});
        return flush();
    }
    m_lastId = request->id;
    switch (request->kind) {
    case RequestKind::list:
        return answerList(request->id, request->allNamespaces);
    case RequestKind::quit:
        appendQuitResult(m_out, request->id, m_manager.quit(request->pid, request->startTime));
        return flush();
    case RequestKind::forceQuit:
        appendQuitResult(m_out, request->id, m_manager.forceQuit(request->pid, request->startTime));
        return flush();
    case RequestKind::closeConnection:
        // The closer looks the ends up in the kernel's table and destroys only a connected
        // TCP socket, by its cookie: listeners, UDP and vanished sockets are answered, not hit.
        appendCloseResult(m_out, request->id, m_closer.closeConnection(request->ends));
        return flush();
    }
    return flush();
}

bool HelperServer::answerList(std::uint64_t id, bool allNamespaces)
{
    PortScanning& scanner =
        allNamespaces && m_allNamespacesScanner ? *m_allNamespacesScanner : m_scanner;
    const PortScanOutcome outcome = scanner.scanLocalPorts();
    if (!outcome) {
        appendListFailure(m_out, id, description(outcome.error()));
        return flush();
    }
    // The window reads the list's frames in order with a context of its own.
    SocketFrameContext context;
    for (const PortInfo& port : *outcome) {
        appendSocket(m_out, id, port, &context);
        if (m_out.size() >= flushThreshold && !flush())
            return false;
    }
    appendListEnd(m_out, id, outcome->size());
    return flush();
}

bool HelperServer::flush()
{
    std::size_t written = 0;
    while (written < m_out.size()) {
        const ssize_t n = ::write(m_output, m_out.data() + written, m_out.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    m_out.clear();
    return true;
}

} // namespace wharvel::helper
