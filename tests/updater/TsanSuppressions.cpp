// Debian's Qt is not built with ThreadSanitizer, and on Linux its locks are futexes the
// sanitizer cannot see: the hand-overs behind QThread start-up, QThreadPool, queued calls
// between threads and QNetworkAccessManager's own HTTP thread all look unsynchronised to
// it. These suppressions cover only those Qt-internal paths; races between threads of our
// own that do not pass through them are still reported. Read only by a tsan build.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Network.so.6\n"
           "race:QThreadPoolThread::run\n"
           "race:QThreadPoolPrivate::\n"
           "race:QThreadPool::\n"
           "race:QRunnable::\n"
           "race:QThread::start\n"
           "race:QThreadPrivate::start\n"
           "race:QObject::moveToThread\n"
           "race:QCoreApplication::postEvent\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QMetaCallEvent\n"
           "race:QWaitCondition::\n";
}
