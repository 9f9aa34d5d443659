#pragma once

namespace torvella::lab {

// Whether this build can start threads at all: WebAssembly built without
// them cannot, and there a failed start could not even be caught.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif

}  // namespace torvella::lab
