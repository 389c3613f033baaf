// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "helper/HelperChannel.h"
#include "helper/HelperFrames.h"
#include "helper/HelperProtocol.h"
#include "models/Expected.h"
#include "models/PortInfo.h"
#include "services/ProcessManaging.h"

namespace wharvel::helper {

// Why the helper could not be started or stopped being usable.
enum class HelperFailure
{
    cancelled,        // the user dismissed the authentication dialog (pkexec's 126)
    notAuthorized,    // authentication failed or was not allowed (pkexec's 127)
    noAgent,          // no authentication agent could ask the user
    cannotStart,      // the launcher could not be run at all
    notInstalled,     // the helper is not where the command names it
    ended,            // the helper ended, or its pipe broke
    nonsense,         // it answered something that is not the protocol
    stoppedAnswering, // no answer within the answer time-out
};

struct HelperError
{
    HelperFailure failure = HelperFailure::ended;
    std::string detail; // for logs: the launcher's own words, the line that made no sense

    // A sentence for logs and terminals, in English (the window words it in the user's
    // language itself).
    std::string description() const;
};

// One running helper, started through its launcher (pkexec) and spoken to over its pipes.
// Calls block; they are serialised, and every call that fails leaves the connection broken
// for good: each later call fails at once with the same error.
class HelperConnection final
{
public:
    // How long an answer may take before the helper counts as hung. A list of tens of
    // thousands of sockets takes well under a second; a quit watches for about three.
    static constexpr std::chrono::seconds answerTimeout{20};

    // Starts `command` (the launcher's absolute path and its arguments) and waits for the
    // helper's greeting, for as long as the user takes to authenticate, or until `stop` is
    // requested (then `cancelled`).
    static Expected<std::unique_ptr<HelperConnection>, HelperError>
    open(const std::vector<std::string>& command, std::stop_token stop = {});

    // Closes the helper's input, which ends it.
    ~HelperConnection();
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;

    // The helper's process (pkexec becomes the helper: same pid).
    pid_t pid() const { return m_channel->pid(); }

    // Every socket of the machine with its process, as root sees them; the scanner's error
    // when the helper could not take the list comes back as its text, as a failure `ended`
    // would not fit: see `ListOutcome`.
    struct ListOutcome
    {
        std::vector<PortInfo> ports;
        std::optional<std::string> scanError; // the helper's scanner failed; ports empty
    };
    // With `allNamespaces`, the sockets of every network namespace a process holds too.
    Expected<ListOutcome, HelperError> list(bool allNamespaces = false);

    // Quits (or force quits) the process with this pid and start time. Pids below 2 are
    // refused by the helper, and answered here as `permissionDenied`.
    Expected<ProcessKillResult, HelperError> signal(pid_t pid, ProcessStartTime startTime,
                                                    bool force);

    // Closes the one TCP connection with these ends, as root.
    Expected<ConnectionCloseResult, HelperError> closeConnection(const ConnectionEnds& ends);

private:
    explicit HelperConnection(std::unique_ptr<HelperChannel> channel);
    // The next answer frame for the current request, its id checked; sets m_broken on
    // failure. The view holds until the next read.
    Expected<std::string_view, HelperError> nextFrame(std::uint64_t id);
    // The same, read as an answer.
    Expected<Answer, HelperError> next(std::uint64_t id);
    Expected<std::uint64_t, HelperError> sendRequest(const Request& request);

    std::mutex m_mutex;
    std::unique_ptr<HelperChannel> m_channel;
    std::uint64_t m_lastId = 0;
    std::optional<HelperError> m_broken;
    std::size_t m_lastListSize = 0;
};

} // namespace wharvel::helper
