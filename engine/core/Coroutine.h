#pragma once
// One place that picks the coroutine header: the browser toolchain only has the experimental one.

#if __has_include(<coroutine>)
#include <coroutine>
namespace td::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
} // namespace td::coro
#else
#include <experimental/coroutine>
namespace td::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace td::coro
#endif
