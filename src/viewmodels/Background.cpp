#include "viewmodels/Background.h"

#include <algorithm>

namespace wharvel {

QThreadPool* viewModelThreadPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        // A child of the application object: it waits for its tasks when the application
        // ends, after every view model is gone.
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("wharvel-viewmodels"));
        pool->setMaxThreadCount(std::max(16, QThread::idealThreadCount() * 4));
    }
    return pool;
}

} // namespace wharvel
