#pragma once

// A bridge host that any thread may call, over one whose methods must run on the main thread (the
// toolkit's). Calls from the main thread run at once; calls from elsewhere are queued there and
// waited for, up to a patience.
//
// A call the main thread has not begun when the patience runs out is withdrawn: it never runs, and
// the caller gets the gave-up answer (kEventLoopGone for commands, nothing for queries). A call the
// main thread has begun is waited for to its end, so the caller is told what it did. A command
// therefore never both fails and acts. Everything the queued work needs is held by the work itself,
// never borrowed from the waiting caller, whose frame may be gone by the time the work runs.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "framework/bridge/bridge_host.h"

namespace ferroway::framework::bridge {

// What a window or web-view command answers when the main thread did not take it up in time.
inline constexpr std::string_view kEventLoopGone = "the event loop is gone";

struct MainThreadAccess {
  std::function<void(std::function<void()>)> post;  // queues work for the main thread, in order
  std::thread::id main_thread;
  std::chrono::milliseconds patience{5000};
};

std::shared_ptr<BridgeHost> make_main_thread_host(std::shared_ptr<BridgeHost> on_main,
                                                  MainThreadAccess access);

}  // namespace ferroway::framework::bridge
