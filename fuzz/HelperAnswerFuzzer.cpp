// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the window's reader of the helper's answer frames: the helper runs
// as root, but what it writes must never crash the window, whatever it is. The input is cut
// into frames as the window's channel cuts its pipe (a little-endian 32-bit length, then the
// frame); each frame goes through both readers, which must agree, and whatever they accept
// must write back to the same frame. The frames are also read in order as one list, with the
// context that lets a frame refer to the identity or namespace of the one before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "helper/HelperFrames.h"

namespace {

using namespace wharvel;
using namespace wharvel::helper;

// The bytes after the length of the one frame `write` appends.
template <typename Write> std::string rewritten(Write write)
{
    std::string out;
    write(out);
    return out.substr(frameLengthBytes);
}

void readFrame(std::string_view frame, SocketFrameContext& context)
{
    const auto answer = parseAnswer(frame);
    PortInfo port;
    const bool isSocket = static_cast<bool>(readSocketFrame(frame, port));
    const bool answerIsSocket = answer && std::holds_alternative<SocketRecord>(answer->body);
    if (isSocket != answerIsSocket)
        std::abort();
    // As the window reads a list: the frames in order, each maybe referring to the identity
    // or namespace of one before. A frame that reads alone reads the same with the context.
    PortInfo inList;
    const bool readInList = static_cast<bool>(readSocketFrame(frame, inList, &context));
    if (isSocket && (!readInList || !(inList == port)))
        std::abort();
    if (!answer) {
        if (answer.error().empty())
            std::abort();
        return;
    }
    if (frameHead(frame)->id != answer->id)
        std::abort();
    const std::uint64_t id = answer->id;
    std::string again;
    if (const auto* record = std::get_if<SocketRecord>(&answer->body)) {
        if (!(record->port == port))
            std::abort();
        again = rewritten([&](std::string& out) { appendSocket(out, id, port); });
    } else if (const auto* end = std::get_if<ListEnd>(&answer->body)) {
        again = rewritten([&](std::string& out) { appendListEnd(out, id, end->count); });
    } else if (const auto* failure = std::get_if<ListFailure>(&answer->body)) {
        again = rewritten([&](std::string& out) { appendListFailure(out, id, failure->message); });
    } else if (const auto* quit = std::get_if<QuitResult>(&answer->body)) {
        again = rewritten([&](std::string& out) { appendQuitResult(out, id, quit->result); });
    } else if (const auto* close = std::get_if<CloseResult>(&answer->body)) {
        again = rewritten([&](std::string& out) { appendCloseResult(out, id, close->result); });
    } else {
        // A refusal's id 0 reads as "no id": it writes back as 0.
        const auto& refusal = std::get<Refusal>(answer->body);
        again = rewritten([&](std::string& out) { appendRefusal(out, refusal); });
    }
    if (again != frame)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    SocketFrameContext context;
    while (input.size() >= frameLengthBytes) {
        std::size_t length = 0;
        for (std::size_t i = 0; i < frameLengthBytes; ++i)
            length |= std::size_t{static_cast<unsigned char>(input[i])} << (8 * i);
        input.remove_prefix(frameLengthBytes);
        if (length > maxFrameBytes || length > input.size())
            break; // the channel refuses the one, waits for the rest of the other
        readFrame(input.substr(0, length), context);
        input.remove_prefix(length);
    }
    return 0;
}
