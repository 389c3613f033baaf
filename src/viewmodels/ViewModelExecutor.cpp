#include "viewmodels/ViewModelExecutor.h"

#include <algorithm>
#include <thread>

namespace wharvel {

Executor& viewModelExecutor()
{
    static Executor* const executor =
        new Executor(std::max(16U, std::thread::hardware_concurrency() * 4), "wharvel-vm");
    return *executor;
}

} // namespace wharvel
