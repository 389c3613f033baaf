// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/HelperConnection.h"

#include <csignal>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace wharvel::helper {

namespace {

using namespace std::chrono_literals;

// pkexec's exit codes when the helper never ran.
constexpr int pkexecDismissed = 126;
constexpr int pkexecNotAuthorized = 127;

HelperError error(HelperFailure failure, std::string detail = {})
{
    return HelperError{failure, std::move(detail)};
}

// What ended the launcher before the helper greeted.
HelperError startFailure(HelperChannel& channel)
{
    const std::optional<int> status = channel.finish(5s);
    const std::string& said = channel.errorOutput();
    if (!status)
        return error(HelperFailure::ended, said);
    if (WIFEXITED(*status)) {
        switch (WEXITSTATUS(*status)) {
        case pkexecDismissed:
            return error(HelperFailure::cancelled, said);
        case pkexecNotAuthorized:
            // pkexec answers 127 for a refusal and for a missing agent alike; only its
            // message tells them apart.
            if (said.find("authentication agent") != std::string::npos)
                return error(HelperFailure::noAgent, said);
            return error(HelperFailure::notAuthorized, said);
        default:
            break;
        }
    }
    return error(HelperFailure::ended, said);
}

} // namespace

std::string HelperError::description() const
{
    switch (failure) {
    case HelperFailure::cancelled:
        return "Authentication was cancelled.";
    case HelperFailure::notAuthorized:
        return "Authentication failed: you are not allowed to see other users' processes.";
    case HelperFailure::noAgent:
        return "No authentication agent is running, so Wharvel cannot ask for the "
               "administrator password.";
    case HelperFailure::cannotStart:
        return "The program that asks for the administrator password (pkexec) could not be "
               "started.";
    case HelperFailure::notInstalled:
        return "The privileged helper is not installed.";
    case HelperFailure::ended:
        break;
    case HelperFailure::nonsense:
        return "The privileged helper gave an answer Wharvel does not understand.";
    case HelperFailure::stoppedAnswering:
        return "The privileged helper stopped answering.";
    }
    return "The privileged helper ended unexpectedly.";
}

Expected<std::unique_ptr<HelperConnection>, HelperError>
HelperConnection::open(const std::vector<std::string>& command, std::stop_token stop)
{
    // Checked here rather than left to pkexec, which says only that it failed.
    for (std::size_t i = 1; i < command.size(); ++i) {
        if (!command[i].empty() && command[i].front() == '/' &&
            ::access(command[i].c_str(), X_OK) != 0)
            return unexpected(error(HelperFailure::notInstalled, command[i]));
    }
    auto started = HelperChannel::start(command);
    if (!started)
        return unexpected(error(HelperFailure::cannotStart, std::strerror(started.error())));
    std::unique_ptr<HelperChannel> channel = std::move(*started);
    std::string line;
    // The greeting comes once the user has authenticated, which takes as long as it takes;
    // the wait is sliced so a stop request is seen.
    for (;;) {
        if (stop.stop_requested()) {
            // Until it runs the helper, pkexec is this user's process (its real uid is
            // ours), so it may be told to end, and the agent's dialog goes with it. The pid
            // is an unreaped child of this process: it cannot name another process.
            ::kill(channel->pid(), SIGTERM);
            return unexpected(error(HelperFailure::cancelled));
        }
        switch (channel->readLine(line, maxGreetingBytes, 200ms)) {
        case HelperChannel::ReadStatus::timedOut:
            continue;
        case HelperChannel::ReadStatus::line:
            break;
        case HelperChannel::ReadStatus::closed:
        case HelperChannel::ReadStatus::failed:
            return unexpected(startFailure(*channel));
        case HelperChannel::ReadStatus::tooLong:
            return unexpected(error(HelperFailure::nonsense, "greeting too long"));
        }
        break;
    }
    const auto version = parseGreeting(line);
    if (!version)
        return unexpected(error(HelperFailure::nonsense, line.substr(0, 200)));
    // Window and helper are installed together; another version is a half-finished upgrade,
    // and nothing after the greeting would be read alike by both.
    if (*version != protocolVersion)
        return unexpected(error(HelperFailure::nonsense,
                                "the helper speaks protocol version " + std::to_string(*version) +
                                    ", this window " + std::to_string(protocolVersion)));
    return std::unique_ptr<HelperConnection>(new HelperConnection(std::move(channel)));
}

HelperConnection::HelperConnection(std::unique_ptr<HelperChannel> channel)
    : m_channel(std::move(channel))
{}

HelperConnection::~HelperConnection() = default;

Expected<std::uint64_t, HelperError> HelperConnection::sendRequest(const Request& request)
{
    if (m_broken)
        return unexpected(*m_broken);
    if (!m_channel->send(requestLine(request))) {
        m_broken = error(HelperFailure::ended, "its input closed");
        return unexpected(*m_broken);
    }
    return request.id;
}

Expected<std::string_view, HelperError> HelperConnection::nextFrame(std::uint64_t id)
{
    std::string_view frame;
    switch (m_channel->readFrame(frame, maxFrameBytes, answerTimeout)) {
    case HelperChannel::ReadStatus::line:
        break;
    case HelperChannel::ReadStatus::timedOut:
        m_broken = error(HelperFailure::stoppedAnswering);
        return unexpected(*m_broken);
    case HelperChannel::ReadStatus::tooLong:
        m_broken = error(HelperFailure::nonsense, "answer too long");
        return unexpected(*m_broken);
    case HelperChannel::ReadStatus::closed:
    case HelperChannel::ReadStatus::failed:
        m_broken = error(HelperFailure::ended, m_channel->errorOutput());
        return unexpected(*m_broken);
    }
    const auto head = frameHead(frame);
    if (!head) {
        m_broken = error(HelperFailure::nonsense, "truncated frame");
        return unexpected(*m_broken);
    }
    // Answers come in order, one request at a time: any other id is a helper that lost
    // track, and nothing it says after that can be matched to a question.
    if (head->id != id) {
        m_broken = error(HelperFailure::nonsense, "answer to another request");
        return unexpected(*m_broken);
    }
    return frame;
}

// GCC 12 at -O2 sees the moved answer's variant as maybe uninitialized once a record holds
// shared values; the move is of a fully built answer (a known false positive of its flow
// analysis through std::variant).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
Expected<Answer, HelperError> HelperConnection::next(std::uint64_t id)
{
    const auto frame = nextFrame(id);
    if (!frame)
        return unexpected(frame.error());
    auto answer = parseAnswer(*frame);
    if (!answer) {
        m_broken = error(HelperFailure::nonsense, answer.error());
        return unexpected(*m_broken);
    }
    return std::move(*answer);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

Expected<HelperConnection::ListOutcome, HelperError> HelperConnection::list(bool allNamespaces)
{
    std::lock_guard lock(m_mutex);
    Request request{++m_lastId, RequestKind::list, 0, {}};
    request.allNamespaces = allNamespaces;
    const auto id = sendRequest(request);
    if (!id)
        return unexpected(id.error());
    ListOutcome outcome;
    // Lists change little from one refresh to the next: room for the last one's length (the
    // helper's own word on a count is never used to size anything) spares the regrowths.
    outcome.ports.reserve(m_lastListSize);
    // Records of one process share the identity the helper sent once for them.
    SocketFrameContext context;
    for (;;) {
        const auto frame = nextFrame(*id);
        if (!frame)
            return unexpected(frame.error());
        // Socket records go straight from the frame into their place in the list.
        if (frameHead(*frame)->tag == static_cast<std::uint8_t>(AnswerTag::socket)) {
            if (outcome.ports.size() == maxListRecords) {
                m_broken = error(HelperFailure::nonsense, "list longer than any machine's");
                return unexpected(*m_broken);
            }
            PortInfo& port = outcome.ports.emplace_back();
            if (const auto read = readSocketFrame(*frame, port, &context); !read) {
                m_broken = error(HelperFailure::nonsense, read.error());
                return unexpected(*m_broken);
            }
            continue;
        }
        auto answer = parseAnswer(*frame);
        if (!answer) {
            m_broken = error(HelperFailure::nonsense, answer.error());
            return unexpected(*m_broken);
        }
        if (const auto* end = std::get_if<ListEnd>(&answer->body)) {
            if (end->count != outcome.ports.size()) {
                m_broken = error(HelperFailure::nonsense, "list count does not match");
                return unexpected(*m_broken);
            }
            m_lastListSize = outcome.ports.size();
            return outcome;
        }
        if (auto* failure = std::get_if<ListFailure>(&answer->body)) {
            outcome.ports.clear();
            outcome.scanError = std::move(failure->message);
            return outcome;
        }
        m_broken = error(HelperFailure::nonsense, "unexpected answer to a list");
        return unexpected(*m_broken);
    }
}

Expected<ProcessKillResult, HelperError>
HelperConnection::signal(pid_t pid, ProcessStartTime startTime, bool force)
{
    std::lock_guard lock(m_mutex);
    // The helper refuses these without looking; so does this side, before sending anything.
    if (pid <= 1)
        return ProcessKillResult::permissionDenied;
    const auto id = sendRequest(
        Request{++m_lastId, force ? RequestKind::forceQuit : RequestKind::quit, pid, startTime});
    if (!id)
        return unexpected(id.error());
    auto answer = next(*id);
    if (!answer)
        return unexpected(answer.error());
    if (const auto* result = std::get_if<QuitResult>(&answer->body))
        return result->result;
    if (const auto* refusal = std::get_if<Refusal>(&answer->body);
        refusal && refusal->code == RefusalCode::refused)
        return ProcessKillResult::permissionDenied;
    m_broken = error(HelperFailure::nonsense, "unexpected answer to a quit");
    return unexpected(*m_broken);
}

Expected<ConnectionCloseResult, HelperError>
HelperConnection::closeConnection(const ConnectionEnds& ends)
{
    std::lock_guard lock(m_mutex);
    Request request{++m_lastId, RequestKind::closeConnection, 0, {}};
    request.ends = ends;
    const auto id = sendRequest(request);
    if (!id)
        return unexpected(id.error());
    auto answer = next(*id);
    if (!answer)
        return unexpected(answer.error());
    if (const auto* result = std::get_if<CloseResult>(&answer->body))
        return result->result;
    // A tuple the helper will not read (a listener's half, a name instead of an address) is
    // nothing it could close: the socket is not there as a connection.
    if (const auto* refusal = std::get_if<Refusal>(&answer->body)) {
        if (refusal->code == RefusalCode::invalidRequest)
            return ConnectionCloseResult::notFound;
        // A helper older than this request: it cannot close, and goes on serving the rest.
        if (refusal->code == RefusalCode::unknownRequest)
            return ConnectionCloseResult::unsupported;
    }
    m_broken = error(HelperFailure::nonsense, "unexpected answer to a close");
    return unexpected(*m_broken);
}

} // namespace wharvel::helper
