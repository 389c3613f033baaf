// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/ListCommand.h"
#include "cli/TerminalColor.h"
#include "cli/TerminalText.h"

namespace wharvel::cli {

namespace {

// Alternate screen and hidden cursor, as full-screen programs do; both undone at the end, so
// the shell's screen comes back as it was.
constexpr std::string_view enterScreen = "\033[?1049h\033[?25l";
constexpr std::string_view leaveScreen = "\033[?25h\033[?1049l";
constexpr std::string_view cursorHome = "\033[H";
constexpr std::string_view clearToLineEnd = "\033[K";
constexpr std::string_view clearBelow = "\033[J";

struct ScreenSize
{
    std::size_t rows = 24;
    std::size_t columns = 80;
};

ScreenSize screenSize(std::FILE* out)
{
    ScreenSize size;
    winsize ws{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &ws) == 0) {
        if (ws.ws_row > 0)
            size.rows = ws.ws_row;
        if (ws.ws_col > 0)
            size.columns = ws.ws_col;
    }
    return size;
}

// The line cut to `columns` terminal columns, so that no line wraps and pushes the screen up.
// Escape sequences take no column; every other text here was escaped, so ESC starts only our
// own colour sequences.
std::string clipToColumns(std::string_view line, std::size_t columns)
{
    std::string out;
    std::size_t used = 0;
    bool coloured = false;
    std::size_t pos = 0;
    while (pos < line.size() && line[pos] != '\n') {
        if (line[pos] == '\033') {
            const std::size_t end = line.find('m', pos);
            const std::size_t stop = end == std::string_view::npos ? line.size() : end + 1;
            const std::string_view sequence = line.substr(pos, stop - pos);
            out.append(sequence);
            coloured = sequence != colorReset;
            pos = stop;
            continue;
        }
        const std::size_t start = pos;
        ++pos;
        while (pos < line.size() && (static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80)
            ++pos;
        if (used == columns)
            break;
        out.append(line.substr(start, pos - start));
        ++used;
    }
    if (coloured)
        out += colorReset;
    return out;
}

std::string title(const ListOptions& options, std::size_t shown, std::size_t added,
                  std::size_t removed)
{
    char when[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        std::strftime(when, sizeof when, "%H:%M:%S", &local);
    char text[160];
    const double seconds = std::chrono::duration<double>(*options.watch).count();
    std::snprintf(text, sizeof text, "Every %gs: wharvel-cli list  %s  %zu %s, %zu new, %zu gone\n",
                  seconds, when, shown - removed, shown - removed == 1 ? "socket" : "sockets",
                  added, removed);
    return text;
}

std::string idOf(const PortInfo& port)
{
    std::string id;
    port.appendId(id);
    return id;
}

bool writeAll(std::FILE* out, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

class SignalMask
{
public:
    SignalMask()
    {
        sigemptyset(&m_set);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH})
            sigaddset(&m_set, signal);
        // Taken with sigtimedwait() between scans: nothing runs in a handler, and the screen
        // is restored on the way out whatever ended the watch.
        ::pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    }
    ~SignalMask()
    {
        timespec none{};
        siginfo_t info{};
        while (::sigtimedwait(&m_set, &info, &none) > 0) {
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SignalMask(const SignalMask&) = delete;
    SignalMask& operator=(const SignalMask&) = delete;

    // The signal that arrived before the deadline, or 0 when none did.
    int waitUntil(std::chrono::steady_clock::time_point deadline) const
    {
        for (;;) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero())
                return 0;
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const timespec timeout{
                static_cast<time_t>(seconds.count()),
                static_cast<long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
            siginfo_t info{};
            const int signal = ::sigtimedwait(&m_set, &info, &timeout);
            if (signal > 0)
                return signal;
            if (errno == EAGAIN)
                return 0;
        }
    }

private:
    sigset_t m_set{};
    sigset_t m_previous{};
};

} // namespace

int runListWatch(PortScanning& scanner, const ListOptions& options, std::FILE* out, std::FILE* err,
                 bool terminal)
{
    const SignalMask signals;
    if (terminal && !writeAll(out, enterScreen))
        return 1;

    std::vector<PortInfo> previous;
    bool first = true;
    int status = 0;
    std::vector<std::string> frame;
    const auto draw = [&] {
        std::string text;
        if (terminal) {
            const ScreenSize size = screenSize(out);
            text += cursorHome;
            // The last row stays empty: writing into it would scroll the screen.
            const std::size_t rows = std::min(frame.size(), size.rows - (size.rows > 1));
            for (std::size_t i = 0; i < rows; ++i) {
                text += clipToColumns(frame[i], size.columns);
                text += clearToLineEnd;
                text += '\n';
            }
            text += clearBelow;
        } else {
            for (const std::string& line : frame)
                text += line;
            text += '\n';
        }
        return writeAll(out, text) && std::fflush(out) == 0;
    };

    for (;;) {
        const auto started = std::chrono::steady_clock::now();
        PortScanOutcome outcome = listedPorts(scanner, options);
        if (!outcome) {
            const std::string_view text = description(outcome.error());
            if (terminal)
                writeAll(out, leaveScreen);
            std::fflush(out);
            std::fprintf(err, "wharvel-cli: %.*s\n", static_cast<int>(text.size()), text.data());
            return 1;
        }
        std::vector<PortInfo> current = std::move(outcome.value());

        // Rows are matched by id: the same socket of the same process.
        std::vector<PortInfo> shown = current;
        std::vector<RowMark> marks(shown.size(), RowMark::none);
        std::size_t added = 0;
        std::size_t removed = 0;
        if (!first) {
            std::unordered_set<std::string> before;
            for (const PortInfo& p : previous)
                before.insert(idOf(p));
            std::unordered_set<std::string> now;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                std::string id = idOf(shown[i]);
                if (!before.contains(id)) {
                    marks[i] = RowMark::added;
                    ++added;
                }
                now.insert(std::move(id));
            }
            for (const PortInfo& p : previous) {
                if (!now.contains(idOf(p))) {
                    shown.push_back(p);
                    marks.push_back(RowMark::removed);
                    ++removed;
                }
            }
            if (options.sort && removed > 0) {
                // The rows and their marks sorted together.
                std::vector<std::size_t> order(shown.size());
                for (std::size_t i = 0; i < order.size(); ++i)
                    order[i] = i;
                std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
                    return sortsBefore(shown[x], shown[y], *options.sort);
                });
                std::vector<PortInfo> sortedRows;
                std::vector<RowMark> sortedMarks;
                for (const std::size_t i : order) {
                    sortedRows.push_back(std::move(shown[i]));
                    sortedMarks.push_back(marks[i]);
                }
                shown = std::move(sortedRows);
                marks = std::move(sortedMarks);
            }
        }
        first = false;
        previous = std::move(current);

        frame.clear();
        frame.push_back(title(options, shown.size(), added, removed));
        frame.push_back("\n");
        for (std::string& line : tableLines(shown, &marks, options))
            frame.push_back(std::move(line));
        if (!draw()) {
            status = 1;
            break;
        }

        int signal = 0;
        // A resized terminal is drawn again at once, the same frame on the new size.
        while ((signal = signals.waitUntil(started + *options.watch)) == SIGWINCH) {
            if (terminal && !draw())
                break;
        }
        if (signal != 0)
            break;
    }

    if (terminal)
        writeAll(out, leaveScreen);
    if (std::fflush(out) != 0 || status != 0) {
        std::fprintf(err, "wharvel-cli: cannot write the list: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace wharvel::cli
