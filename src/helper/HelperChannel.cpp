// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper/HelperChannel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace wharvel::helper {

namespace {

constexpr std::size_t maxErrorOutput = 4096;
// The read buffer: several 64 KiB pipe-fulls per read, and always room for a whole frame.
constexpr std::size_t bufferBytes = 256 * 1024;
constexpr std::size_t frameLengthBytes = 4;
// The pipe the child answers on holds this much (a pipe's default is 64 KiB), so a helper
// that writes a long list need not wait for each piece to be read. Best effort: an
// unprivileged process may be limited by /proc/sys/fs/pipe-max-size.
constexpr int answerPipeBytes = 1024 * 1024;

struct Pipe
{
    detail::UniqueFd read;
    detail::UniqueFd write;
};

Expected<Pipe, int> makePipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return unexpected(errno);
    return Pipe{detail::UniqueFd(fds[0]), detail::UniqueFd(fds[1])};
}

// Reaps a child that outlived its channel, so it never stays a zombie. The child may be
// privileged: it cannot be killed from here, only waited for once its input has closed.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

Expected<std::unique_ptr<HelperChannel>, int>
HelperChannel::start(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
        return unexpected(EINVAL);
    auto input = makePipe();
    auto output = makePipe();
    auto errors = makePipe();
    if (!input)
        return unexpected(input.error());
    if (!output)
        return unexpected(output.error());
    if (!errors)
        return unexpected(errors.error());

    posix_spawn_file_actions_t actions;
    if (int error = ::posix_spawn_file_actions_init(&actions); error != 0)
        return unexpected(error);
    // dup2 clears close-on-exec on the copies; every other descriptor of this process is
    // close-on-exec (Qt and the services open them so) and does not reach the child.
    ::posix_spawn_file_actions_adddup2(&actions, input->read.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output->write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errors->write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // The child starts with default signal handling whatever this process ignores.
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as given, never looked up in PATH.
    const int error =
        ::posix_spawn(&pid, args.front(), &actions, &attributes, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return unexpected(error);

    std::unique_ptr<HelperChannel> channel(new HelperChannel());
    channel->m_pid = pid;
    channel->m_input = std::move(input->write);
    channel->m_output = std::move(output->read);
    channel->m_errors = std::move(errors->read);
    // A child that stops reading must not block a write forever, nor a full stderr pipe the
    // child: both are read or written without blocking.
    ::fcntl(channel->m_errors.get(), F_SETFL, O_NONBLOCK);
    // The answers are read without blocking too: a read takes what the pipe holds, and only
    // an empty pipe is waited for.
    ::fcntl(channel->m_output.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(channel->m_output.get(), F_SETPIPE_SZ, answerPipeBytes);
    return channel;
}

HelperChannel::HelperChannel() : m_buffer(new char[bufferBytes]) {}

HelperChannel::~HelperChannel()
{
    if (!finish(std::chrono::milliseconds(200)) && !m_reaped && m_pid > 0)
        reapLater(m_pid);
}

bool HelperChannel::send(std::string_view bytes)
{
    if (!m_input)
        return false;
    // SIGPIPE would end the whole window when the helper has gone: write with MSG_NOSIGNAL's
    // pipe equivalent, a blocked SIGPIPE for this thread, then drop the pending one.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_input.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE) {
                const timespec zero{};
                ::sigtimedwait(&pipeSignal, nullptr, &zero);
            }
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

HelperChannel::ReadStatus HelperChannel::fill(std::chrono::steady_clock::time_point deadline)
{
    // What is left unread is less than one line or frame: moved to the front when the room
    // behind it runs short, so a read always has at least a frame's worth of room.
    if (bufferBytes - m_end < maxFrameLimit + frameLengthBytes) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    if (m_end == bufferBytes)
        return ReadStatus::tooLong;
    for (;;) {
        // Whatever the pipe holds is taken at once; poll only when it is empty, so a busy
        // helper's answer costs one read per pipe-full, not a poll and a read per piece.
        const ssize_t got = ::read(m_output.get(), m_buffer.get() + m_end, bufferBytes - m_end);
        if (got > 0) {
            m_end += static_cast<std::size_t>(got);
            return ReadStatus::line;
        }
        if (got == 0) {
            m_output.reset();
            return ReadStatus::closed;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return ReadStatus::failed;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ReadStatus::timedOut;
        pollfd fd{m_output.get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return ReadStatus::failed;
        if (ready == 0)
            return ReadStatus::timedOut;
    }
}

HelperChannel::ReadStatus HelperChannel::readLine(std::string& line, std::size_t maxBytes,
                                                  std::chrono::milliseconds timeout)
{
    maxBytes = std::min(maxBytes, maxFrameLimit);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const char* begin = m_buffer.get() + m_start;
        const auto* newline = static_cast<const char*>(
            std::memchr(begin + m_scanned, '\n', m_end - m_start - m_scanned));
        if (newline) {
            const auto length = static_cast<std::size_t>(newline - begin);
            if (length >= maxBytes)
                return ReadStatus::tooLong;
            line.assign(begin, length);
            m_start += length + 1;
            m_scanned = 0;
            return ReadStatus::line;
        }
        m_scanned = m_end - m_start;
        if (m_scanned >= maxBytes)
            return ReadStatus::tooLong;
        if (!m_output)
            return ReadStatus::closed; // a last line without its newline is not a line
        if (const ReadStatus status = fill(deadline); status != ReadStatus::line)
            return status;
    }
}

HelperChannel::ReadStatus HelperChannel::readFrame(std::string_view& frame, std::size_t maxBytes,
                                                   std::chrono::milliseconds timeout)
{
    maxBytes = std::min(maxBytes, maxFrameLimit);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    for (;;) {
        const std::size_t held = m_end - m_start;
        if (held >= frameLengthBytes) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(m_buffer.get() + m_start);
            std::size_t length = 0;
            for (std::size_t i = 0; i < frameLengthBytes; ++i)
                length |= std::size_t{bytes[i]} << (8 * i);
            if (length > maxBytes)
                return ReadStatus::tooLong;
            if (held >= frameLengthBytes + length) {
                frame = std::string_view(m_buffer.get() + m_start + frameLengthBytes, length);
                m_start += frameLengthBytes + length;
                m_scanned = 0;
                return ReadStatus::line;
            }
        }
        if (!m_output)
            return ReadStatus::closed; // a frame cut short is not a frame
        // The clock is read only when a read has to wait: most frames are in the buffer.
        if (!deadline)
            deadline = std::chrono::steady_clock::now() + timeout;
        if (const ReadStatus status = fill(*deadline); status != ReadStatus::line)
            return status;
    }
}

void HelperChannel::drainErrorOutput()
{
    if (!m_errors)
        return;
    std::array<char, 1024> chunk;
    for (;;) {
        const ssize_t got = ::read(m_errors.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        const std::size_t room = maxErrorOutput - std::min(maxErrorOutput, m_errorOutput.size());
        m_errorOutput.append(chunk.data(), std::min(room, static_cast<std::size_t>(got)));
    }
}

std::optional<int> HelperChannel::finish(std::chrono::milliseconds timeout)
{
    m_input.reset();
    if (m_reaped || m_pid <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drainErrorOutput();
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = true;
            drainErrorOutput();
            return status;
        }
        if (done < 0 && errno != EINTR) {
            m_reaped = true; // not ours to wait for any more
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace wharvel::helper
