// CADENZ_UNDER_ASAN is 1 in a build with AddressSanitizer, from gcc or clang
// (clang has no __SANITIZE_ADDRESS__, only the feature test).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define CADENZ_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CADENZ_UNDER_ASAN 1
#endif
#endif
#ifndef CADENZ_UNDER_ASAN
#define CADENZ_UNDER_ASAN 0
#endif
