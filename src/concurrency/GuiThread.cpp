#include "concurrency/GuiThread.h"

#include <QCoreApplication>

namespace wharvel {

Inbox& guiThreadInbox()
{
    static Inbox* const inbox =
        new Inbox(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    return *inbox;
}

void postToGuiThread(std::function<void()> job)
{
    guiThreadInbox().post(std::move(job));
}

} // namespace wharvel
