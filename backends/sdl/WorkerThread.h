#pragma once
// SDL keeps per-thread state (the error text of SDL_GetError) that it frees only for threads
// it made itself. Our worker threads call SDL_image and SDL's audio conversion, so each frees
// its own.

#include "engine/core/CrashReporter.h"

#include <SDL2/SDL_thread.h>

namespace td::sdl {

/// Put at the top of the body of a thread that calls SDL; frees SDL's state for it on exit.
/// A crash in a decoder there is reported like one on the main thread.
struct SdlThreadState {
    SdlThreadState() { PrepareThreadForCrashReports(); }
    SdlThreadState(const SdlThreadState&) = delete;
    SdlThreadState& operator=(const SdlThreadState&) = delete;
    ~SdlThreadState() { SDL_TLSCleanup(); }
};

} // namespace td::sdl
