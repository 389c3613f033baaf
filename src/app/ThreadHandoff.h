#pragma once

// Debian's Qt is not built with ThreadSanitizer, and its locks are futexes the sanitizer
// cannot see, so a hand-over through a queued call or a QThreadPool looks unsynchronised.
// The side that hands data over calls releaseHandoff(token) before posting, the side that
// takes it calls acquireHandoff(token) first: that tells the sanitizer what Qt guarantees.
// Without the sanitizer both are no-ops.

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

inline void releaseHandoff([[maybe_unused]] const void* token)
{
#ifdef WHARVEL_TSAN
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void acquireHandoff([[maybe_unused]] const void* token)
{
#ifdef WHARVEL_TSAN
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace wharvel
