// Memory the engine keeps for reuse (free nodes, free script blocks) is
// marked unreadable for the address sanitizer while it is not in use, so
// that a use after free or past a block's end is still caught there.
#pragma once

// gcc says so by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define QX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ASAN 1
#endif
#endif

#if defined(QX_ASAN)
#include <sanitizer/asan_interface.h>
#define QX_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define QX_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define QX_POISON(address, size) ((void)(address), (void)(size))
#define QX_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

// The engine's own block keeping steers a fuzzer nowhere a page can reach:
// the fuzz build neither counts its edges nor traces its comparisons, about
// a twenty-fifth of the script target's time.
#if defined(__clang__)
#define QX_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define QX_UNTRACED
#endif
