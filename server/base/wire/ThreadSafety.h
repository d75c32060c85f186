// Clang thread-safety annotations. Dependency-free, so that every program
// (server, tools, client) may include it; other compilers see empty macros.
// A tree built with clang and -Wthread-safety checks that guarded members are
// touched only with their lock held.
#pragma once

#if defined(__clang__)
#define KESTRO_TSA(x) __attribute__((x))
#else
#define KESTRO_TSA(x)
#endif

#define CAPABILITY(x) KESTRO_TSA(capability(x))
#define SCOPED_CAPABILITY KESTRO_TSA(scoped_lockable)
#define GUARDED_BY(x) KESTRO_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) KESTRO_TSA(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) KESTRO_TSA(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) KESTRO_TSA(acquired_after(__VA_ARGS__))
#define REQUIRES(...) KESTRO_TSA(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) KESTRO_TSA(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) KESTRO_TSA(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) KESTRO_TSA(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) KESTRO_TSA(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) KESTRO_TSA(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) KESTRO_TSA(release_generic_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KESTRO_TSA(try_acquire_capability(__VA_ARGS__))
#define TRY_ACQUIRE_SHARED(...) KESTRO_TSA(try_acquire_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) KESTRO_TSA(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) KESTRO_TSA(assert_capability(x))
#define RETURN_CAPABILITY(x) KESTRO_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS KESTRO_TSA(no_thread_safety_analysis)
