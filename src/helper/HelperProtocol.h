#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <sys/types.h>

#include "models/Expected.h"
#include "models/PortInfo.h"
#include "models/ProcessStartTime.h"
#include "services/ConnectionClosing.h"
#include "services/ProcessManaging.h"

// The line protocol between the window and wharvel-helper, its privileged helper. Each
// message is one JSON object on one line, its values numbers, strings or null, never nested.
// docs/privileged-helper.md describes it for people; this header is its one implementation,
// used by both ends.
namespace wharvel::helper {

inline constexpr int protocolVersion = 1;
inline constexpr std::string_view protocolName = "wharvel-helper";
// A request line, newline included, is at most this long; anything longer is refused unread.
inline constexpr std::size_t maxRequestBytes = 4096;
// No answer line the helper writes comes near this: a socket record is a few hundred bytes
// even with a long executable path (PATH_MAX is 4096). The window refuses longer lines.
inline constexpr std::size_t maxAnswerBytes = 64 * 1024;

enum class RequestKind
{
    list,            // every socket of the machine with its process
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

std::string_view rawValue(RefusalCode code);
std::optional<RefusalCode> refusalCodeFromRawValue(std::string_view raw);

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

// What the helper writes. Each call appends one line, newline included.
void appendGreeting(std::string& out);
void appendSocket(std::string& out, std::uint64_t id, const PortInfo& port);
void appendListEnd(std::string& out, std::uint64_t id, std::uint64_t count);
// A list that could not be taken: the scanner's error text.
void appendListFailure(std::string& out, std::uint64_t id, std::string_view message);
void appendQuitResult(std::string& out, std::uint64_t id, ProcessKillResult result);
void appendCloseResult(std::string& out, std::uint64_t id, ConnectionCloseResult result);
void appendRefusal(std::string& out, const Refusal& refusal);

// One line the helper wrote, as the window reads it.
struct Greeting
{
    int version = 0;
};
struct SocketRecord
{
    PortInfo port;
};
struct ListEnd
{
    std::uint64_t count = 0;
};
struct ListFailure
{
    std::string message;
};
struct QuitResult
{
    ProcessKillResult result = ProcessKillResult::notFound;
};

struct CloseResult
{
    ConnectionCloseResult result = ConnectionCloseResult::notFound;
};

struct Answer
{
    std::uint64_t id = 0; // 0 for the greeting and for refusals of unreadable requests
    std::variant<Greeting, SocketRecord, ListEnd, ListFailure, QuitResult, CloseResult, Refusal>
        body;
};

// Reads one answer line (without its newline). Fields this version does not know are
// skipped, so the helper may say more later; missing or mistyped fields fail. The error is a
// short description for logs.
Expected<Answer, std::string> parseAnswer(std::string_view line);

} // namespace wharvel::helper
