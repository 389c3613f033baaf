// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sanitizer runtimes need descriptors of their own: UBSan's vptr check, for one, probes
// memory through a pipe and reports a bogus "invalid vptr" when it cannot open one. A test that
// leaves a process almost no descriptors therefore measures the runtime, not our code, in those
// builds; such tests skip there and run in the normal build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WHARVEL_SKIP_WITHOUT_SPARE_DESCRIPTORS()                                                   \
    GTEST_SKIP() << "the sanitizer runtime needs spare descriptors of its own"
#else
#define WHARVEL_SKIP_WITHOUT_SPARE_DESCRIPTORS() static_cast<void>(0)
#endif
