// Clang thread-safety annotations for the simulator's own locks. They compile to
// nothing on other compilers; clang checks them with -Wthread-safety.
#pragma once

#if defined(__clang__)
#define SIM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define SIM_THREAD_ANNOTATION(x)
#endif

#define SIM_CAPABILITY(x) SIM_THREAD_ANNOTATION(capability(x))
#define SIM_SCOPED_CAPABILITY SIM_THREAD_ANNOTATION(scoped_lockable)
#define SIM_GUARDED_BY(x) SIM_THREAD_ANNOTATION(guarded_by(x))
#define SIM_PT_GUARDED_BY(x) SIM_THREAD_ANNOTATION(pt_guarded_by(x))
#define SIM_ACQUIRED_BEFORE(...) SIM_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define SIM_REQUIRES(...) SIM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define SIM_EXCLUDES(...) SIM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define SIM_ACQUIRE(...) SIM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define SIM_RELEASE(...) SIM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define SIM_NO_THREAD_SAFETY_ANALYSIS SIM_THREAD_ANNOTATION(no_thread_safety_analysis)
