// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "models/Expected.h"
#include "services/linux/UniqueFd.h"

namespace wharvel::helper {

// A child program spoken to over its standard input and output, which answers in lines or in
// length-prefixed frames: the window's end of the helper's pipe. Blocking; one thread at a time.
// The child's standard error goes to a third pipe, of which the first few kilobytes are kept for
// the message when it fails.
class HelperChannel final
{
public:
    // What a read gave besides a line.
    enum class ReadStatus
    {
        line,     // a line, or a frame
        timedOut, // nothing complete within the wait; the channel is still usable
        closed,   // the child closed its output (it ended, or is ending)
        tooLong,  // a line or frame beyond the limit; the channel is no longer usable
        failed,   // the pipe could not be read
    };

    // Starts argv[0], which must be an absolute path, with the rest as its arguments and the
    // caller's environment. The error is the errno of the failed step.
    static Expected<std::unique_ptr<HelperChannel>, int>
    start(const std::vector<std::string>& argv);

    // Closes the child's input (which tells a well-behaved child to end) and reaps it; one
    // that takes longer than a moment is reaped on a thread of its own.
    ~HelperChannel();
    HelperChannel(const HelperChannel&) = delete;
    HelperChannel& operator=(const HelperChannel&) = delete;

    pid_t pid() const { return m_pid; }

    // Writes all of the bytes; false when the child no longer reads.
    bool send(std::string_view bytes);

    // The next line, without its newline, into `line`. Waits at most `timeout` for it.
    ReadStatus readLine(std::string& line, std::size_t maxBytes, std::chrono::milliseconds timeout);

    // The next frame: a little-endian 32-bit length, then that many bytes, which `frame` is
    // set to. The view points into the channel's buffer and holds until the next read. A
    // length above `maxBytes` (at most maxFrameLimit) is refused before anything more is read.
    static constexpr std::size_t maxFrameLimit = 64 * 1024;
    ReadStatus readFrame(std::string_view& frame, std::size_t maxBytes,
                         std::chrono::milliseconds timeout);

    // Closes the child's input and waits for it to end: the wait status, or nothing when
    // it has not ended within `timeout` (it is still reaped later).
    std::optional<int> finish(std::chrono::milliseconds timeout);

    // What the child wrote to its standard error, up to a few kilobytes. Complete once
    // finish() has returned a status.
    const std::string& errorOutput() const { return m_errorOutput; }

private:
    HelperChannel();
    void drainErrorOutput();
    // Reads what the pipe holds into the buffer, waiting until `deadline` for something.
    ReadStatus fill(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    bool m_reaped = false;
    detail::UniqueFd m_input;  // the child's stdin
    detail::UniqueFd m_output; // the child's stdout
    detail::UniqueFd m_errors; // the child's stderr
    // Read from the child: bytes before m_start have been handed out, bytes from m_end on are
    // free. Fixed in size, so a frame handed out as a view never moves until the next read.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    std::size_t m_scanned = 0; // bytes from m_start already searched for a newline
    std::string m_errorOutput;
};

} // namespace wharvel::helper
