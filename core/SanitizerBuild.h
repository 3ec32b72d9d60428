// Which sanitizer the code is built with, named the same way for g++ and clang (they spell it
// differently): VISTREL_ASAN_BUILD for AddressSanitizer, VISTREL_TSAN_BUILD for ThreadSanitizer.
// Plain macros, no Qt, so that every layer can include it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_ASAN_BUILD 1
#endif
#if defined(__SANITIZE_THREAD__)
#define VISTREL_TSAN_BUILD 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(VISTREL_ASAN_BUILD)
#define VISTREL_ASAN_BUILD 1
#endif
#if __has_feature(thread_sanitizer) && !defined(VISTREL_TSAN_BUILD)
#define VISTREL_TSAN_BUILD 1
#endif
#endif
