#include "viewmodels/ViewModelExecutor.h"

#include <algorithm>
#include <thread>

#include "concurrency/GuiThread.h"

namespace wharvel {

Executor& viewModelExecutor()
{
    guiThreadInbox(); // results come back through it: create it now, on the GUI thread
    static Executor* const executor =
        new Executor(std::max(16U, std::thread::hardware_concurrency() * 4), "wharvel-vm");
    return *executor;
}

} // namespace wharvel
