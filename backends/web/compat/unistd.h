#pragma once
// Emscripten's unistd.h lacks the signal stack's minimum size, which only the desktop crash
// reporter asks for; sysconf answers -1 (unknown) for it here.
#include_next <unistd.h>

#ifndef _SC_MINSIGSTKSZ
#define _SC_MINSIGSTKSZ 249
#endif
