// SPDX-License-Identifier: GPL-3.0-or-later
#include "concurrency/GuiThread.h"

#include <QCoreApplication>

namespace wharvel {

Inbox& guiThreadInbox()
{
    static Inbox* const inbox = new Inbox;
    return *inbox;
}

void postToGuiThread(std::function<void()> job)
{
    guiThreadInbox().post(std::move(job));
}

namespace {

// The inbox is made by the application object's constructor, on the GUI thread, before any
// worker can post to it: its receiver then never crosses threads, a hand-over that would go
// through Qt's own, uninstrumented locks.
void createGuiThreadInbox()
{
    guiThreadInbox();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(createGuiThreadInbox)

} // namespace wharvel
