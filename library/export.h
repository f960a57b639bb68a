// KOVA_API marks the declarations that the shared library exports. The library is built with
// hidden visibility, so everything not marked stays inside it.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define KOVA_API __attribute__((visibility("default")))
#else
#define KOVA_API
#endif
