#pragma once
// Emscripten has no execinfo.h; the desktop crash reporter's stack capture records nothing here
// (the browser build reports crashes with its own page-level handler).
static inline int backtrace(void**, int) {
    return 0;
}
