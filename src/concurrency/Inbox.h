// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

class QThread;

namespace wharvel {

struct InboxState;

// Hands jobs to one thread that runs a Qt event loop (the GUI thread, or a QThread of its
// own): post() from any thread, and the jobs run there in the order they were posted.
//
// The jobs, and everything they capture, pass under a standard mutex; Qt's event loop only
// carries a wake-up with no data, queued when the inbox goes from empty to not empty. So
// ThreadSanitizer sees every hand-over, although Debian's Qt is not built with it and a
// queued functor call would pass its captures through locks the sanitizer cannot see.
class Inbox
{
public:
    // Jobs will run on `thread` (the calling thread when null). For a QThread of one's own,
    // make the inbox before starting that thread: the start then orders the receiver's
    // construction before its first use there in a way ThreadSanitizer sees.
    explicit Inbox(QThread* thread = nullptr);
    // Drops the jobs not run yet (their captures are released here); a job running now
    // finishes, and the ones queued behind it are dropped. Call it on the inbox's thread,
    // or once that thread has finished.
    ~Inbox();

    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // Thread-safe while the inbox exists.
    void post(std::function<void()> job);

private:
    std::shared_ptr<InboxState> m_state;
};

} // namespace wharvel
