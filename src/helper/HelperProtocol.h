// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "models/Expected.h"
#include "models/ProcessStartTime.h"
#include "services/ConnectionClosing.h"

// The protocol between the window and wharvel-helper, its privileged helper: the requests,
// the helper's greeting, and what both share. Requests are JSON lines, one flat object per
// line (helper/FlatJsonObject.h reads them); the helper greets with one such line, then
// answers in binary frames (helper/HelperFrames.h). docs/privileged-helper.md describes it
// for people; these files are its one implementation, used by both ends.
namespace wharvel::helper {

inline constexpr int protocolVersion = 3;
inline constexpr std::string_view protocolName = "wharvel-helper";
// A request line, newline included, is at most this long; anything longer is refused unread.
inline constexpr std::size_t maxRequestBytes = 4096;
// The greeting line's limit on the window's side.
inline constexpr std::size_t maxGreetingBytes = 4096;
// The longest address: INET6_ADDRSTRLEN without its terminator.
inline constexpr std::size_t maxAddressBytes = 45;

enum class RequestKind
{
    list,            // every socket of the machine with its process (of every namespace, asked)
    quit,            // SIGTERM and a watch, for the process with this pid and start time
    forceQuit,       // SIGKILL and a watch, likewise
    closeConnection, // destroys the one TCP connection with these ends
};

struct Request
{
    std::uint64_t id = 0; // chosen by the window; strictly increasing within a session
    RequestKind kind = RequestKind::list;
    pid_t pid = 0;                // quit and forceQuit
    ProcessStartTime startTime{}; // quit and forceQuit
    ConnectionEnds ends{};        // closeConnection: both ends, and the inode when known
    // list: the sockets of every network namespace a process holds, not only the helper's own
    bool allNamespaces = false;

    bool operator==(const Request&) const = default;
};

// Why the helper refused a request without acting on it.
enum class RefusalCode
{
    malformed,          // not one flat JSON object
    oversized,          // longer than maxRequestBytes
    unsupportedVersion, // "v" is not a version this helper speaks
    unknownRequest,     // a well-formed request this helper does not know
    invalidRequest,     // a known request with missing, extra or out-of-range fields
    replayed,           // an id not above every id seen before
    refused,            // a pid this helper never signals (1 and below)
};

struct Refusal
{
    std::optional<std::uint64_t> id; // absent when the request's id could not be read
    RefusalCode code = RefusalCode::malformed;
    std::string message; // for logs and people; never parsed

    bool operator==(const Refusal&) const = default;
};

// Reads one request line (without its newline). Strict: the exact fields of the request, of
// the right types and ranges, each once. Only the replay check is left to the caller, which
// knows the ids seen before.
Expected<Request, Refusal> parseRequest(std::string_view line);

// One request line, newline included.
std::string requestLine(const Request& request);

// The helper's greeting, its one line of text: any window, of any version, can read which
// protocol the helper speaks before anything else is said.
void appendGreeting(std::string& out);

// Reads the greeting line (without its newline): the version the helper speaks, whichever it
// is, or why the line is no greeting of this helper. The caller decides about the version.
Expected<int, std::string> parseGreeting(std::string_view line);

// An address as the socket list writes it: an IPv4 dotted quad or an IPv6 text form, at most
// maxAddressBytes, nothing that could be a host name, a path or an option. Both a close
// request's ends and a socket frame's addresses must be one.
bool isPlausibleAddress(std::string_view text);

} // namespace wharvel::helper
