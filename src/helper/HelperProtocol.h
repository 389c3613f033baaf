// SPDX-License-Identifier: GPL-3.0-or-later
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

// The protocol between the window and wharvel-helper, its privileged helper. Requests are
// JSON lines: one flat object per line, its values numbers, strings or null. The helper greets
// with one such line, then answers in binary frames: a list of ten thousand sockets is read by
// the window on every refresh, and fixed-width fields with length-prefixed strings cost a
// fraction of what text does on both ends. docs/privileged-helper.md describes it for people;
// this header is its one implementation, used by both ends.
namespace wharvel::helper {

inline constexpr int protocolVersion = 2;
inline constexpr std::string_view protocolName = "wharvel-helper";
// A request line, newline included, is at most this long; anything longer is refused unread.
inline constexpr std::size_t maxRequestBytes = 4096;
// The greeting line's limit on the window's side.
inline constexpr std::size_t maxGreetingBytes = 4096;
// An answer frame is a little-endian 32-bit length, then that many bytes: a tag, the
// request's 64-bit id, and the tag's fields. No frame the helper writes comes near the limit:
// a socket record is a few hundred bytes even with a long executable path, and its strings
// are cut at maxTextBytes. The window refuses longer frames unread.
inline constexpr std::size_t frameLengthBytes = 4;
inline constexpr std::size_t maxFrameBytes = 64 * 1024;
// The longest string a frame carries (a name, path, user or message); longer ones are cut.
inline constexpr std::size_t maxTextBytes = 8192;
// The most socket frames one list may hold, far above what any machine has open (ten
// thousand is a busy server): a helper gone wrong cannot make the window grow without end.
inline constexpr std::size_t maxListRecords = std::size_t{1} << 21;
// The longest address: INET6_ADDRSTRLEN without its terminator.
inline constexpr std::size_t maxAddressBytes = 45;

// What a frame holds. The values are the protocol's; a tag the window does not know is an
// error, not something to skip.
enum class AnswerTag : std::uint8_t
{
    socket = 1,
    listEnd = 2,
    listFailure = 3,
    quit = 4,
    closed = 5,
    refused = 6,
};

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

// The helper's greeting, its one line of text: any window, of any version, can read which
// protocol the helper speaks before anything else is said.
void appendGreeting(std::string& out);

// What the helper writes after the greeting. Each call appends one whole frame.
void appendSocket(std::string& out, std::uint64_t id, const PortInfo& port);
void appendListEnd(std::string& out, std::uint64_t id, std::uint64_t count);
// A list that could not be taken: the scanner's error text.
void appendListFailure(std::string& out, std::uint64_t id, std::string_view message);
void appendQuitResult(std::string& out, std::uint64_t id, ProcessKillResult result);
void appendCloseResult(std::string& out, std::uint64_t id, ConnectionCloseResult result);
void appendRefusal(std::string& out, const Refusal& refusal);

// One answer the helper wrote, as the window reads it.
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

// Reads the greeting line (without its newline): the version the helper speaks, whichever it
// is, or why the line is no greeting of this helper. The caller decides about the version.
Expected<int, std::string> parseGreeting(std::string_view line);

// The tag and id of a frame (its bytes after the length), or nothing when it is too short to
// hold them. The tag is not checked.
struct FrameHead
{
    std::uint8_t tag = 0;
    std::uint64_t id = 0;
};
std::optional<FrameHead> frameHead(std::string_view frame);

// Reads a socket frame's fields into `port`, a default record, straight from the frame's
// bytes. Every length is checked against what is left of the frame and against its own
// limit; the frame must end exactly where its fields do. The error is a short description
// for logs; `port` is then left part-filled.
Expected<void, std::string> readSocketFrame(std::string_view frame, PortInfo& port);

// Reads any frame (its bytes after the length). Unknown tags and values, missing or extra
// bytes fail; the error is a short description for logs.
Expected<Answer, std::string> parseAnswer(std::string_view frame);

} // namespace wharvel::helper
