// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "helper/HelperProtocol.h"
#include "models/Expected.h"
#include "models/PortInfo.h"
#include "services/ConnectionClosing.h"
#include "services/ProcessManaging.h"

// The helper's answers: binary frames, written by the helper after its greeting and read by
// the window. A list of ten thousand sockets is read on every refresh, and fixed-width
// fields with length-prefixed strings cost a fraction of what text does on both ends.
namespace wharvel::helper {

// An answer frame is a little-endian 32-bit length, then that many bytes: a tag, the
// request's 64-bit id, and the tag's fields. No frame the helper writes comes near the limit:
// a socket record is a few hundred bytes even with a long executable path, and its strings
// are cut at maxTextBytes. The window refuses longer frames unread.
inline constexpr std::size_t frameLengthBytes = 4;
inline constexpr std::size_t maxFrameBytes = 64 * 1024;
// The longest string a frame carries (a name, path, user or message); longer ones are cut.
inline constexpr std::size_t maxTextBytes = 8192;
// The longest unit, container id or name, application id, forward target or namespace name a
// socket frame carries; longer ones are cut. Far above any real one (systemd's limit on unit
// names is 255), and small enough that a frame with all of them set stays within its limit.
inline constexpr std::size_t maxIdentityTextBytes = 512;
// The most socket frames one list may hold, far above what any machine has open (ten
// thousand is a busy server): a helper gone wrong cannot make the window grow without end.
inline constexpr std::size_t maxListRecords = std::size_t{1} << 21;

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

// What the socket frames of one list share, kept by each end for the length of the list:
// a frame may say "the same process identity (or network namespace) as the socket before"
// instead of repeating it. A process's sockets come one after another, so its identity goes
// across once and the window's records of it share one value.
struct SocketFrameContext
{
    SharedValue<ProcessIdentity> identity;
    SharedValue<NetworkNamespaceTag> netns;
};

// What the helper writes after the greeting. Each call appends one whole frame. Without a
// context, every frame carries its identity and namespace in full.
void appendSocket(std::string& out, std::uint64_t id, const PortInfo& port,
                  SocketFrameContext* context = nullptr);
void appendListEnd(std::string& out, std::uint64_t id, std::uint64_t count);
// A list that could not be taken: the scanner's error text.
void appendListFailure(std::string& out, std::uint64_t id, std::string_view message);
void appendQuitResult(std::string& out, std::uint64_t id, ProcessKillResult result);
void appendCloseResult(std::string& out, std::uint64_t id, ConnectionCloseResult result);
void appendRefusal(std::string& out, const Refusal& refusal);

// One frame the helper wrote, as the window reads it.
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
    std::uint64_t id = 0; // 0 for refusals of unreadable requests
    std::variant<SocketRecord, ListEnd, ListFailure, QuitResult, CloseResult, Refusal> body;
};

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
// A frame referring to the socket before needs the context the frames before it were read
// with; without one it fails.
Expected<void, std::string> readSocketFrame(std::string_view frame, PortInfo& port,
                                            SocketFrameContext* context = nullptr);

// Reads any frame (its bytes after the length). Unknown tags and values, missing or extra
// bytes fail; the error is a short description for logs.
Expected<Answer, std::string> parseAnswer(std::string_view frame);

} // namespace wharvel::helper
