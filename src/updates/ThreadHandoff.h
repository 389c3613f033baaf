#pragma once

// Debian's Qt is not built with ThreadSanitizer, and its locks are futexes the sanitizer
// cannot see, so a hand-over through a queued call or a QThreadPool looks unsynchronised.
// The side that hands data over calls releaseHandoff() before posting, the side that takes
// it calls acquireHandoff() before it reads anything handed over (the captures of a posted
// lambda included): that tells the sanitizer what Qt guarantees. One token serves every
// hand-over of the updater, which only ever adds order. Without the sanitizer both are
// no-ops.

#if defined(__SANITIZE_THREAD__)
#define WHARVEL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WHARVEL_TSAN 1
#endif
#endif

#ifdef WHARVEL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace wharvel {

#ifdef WHARVEL_TSAN
inline char handoffToken;
#endif

inline void releaseHandoff()
{
#ifdef WHARVEL_TSAN
    __tsan_release(&handoffToken);
#endif
}

inline void acquireHandoff()
{
#ifdef WHARVEL_TSAN
    __tsan_acquire(&handoffToken);
#endif
}

} // namespace wharvel
