// Whether this build runs under AddressSanitizer, which reserves far more address space than a
// process uses, so tests that bound a child's address space cannot run there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZEM10K_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEM10K_UNDER_ASAN 1
#endif
#endif

#ifndef ZEM10K_UNDER_ASAN
#define ZEM10K_UNDER_ASAN 0
#endif

constexpr bool underAddressSanitizer = ZEM10K_UNDER_ASAN != 0;
