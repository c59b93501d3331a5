#pragma once

// The updater's own threads: each command runs on a thread of its own, so a check or download that
// waits on a slow server never holds the shared workers that answer every other page call and local
// asset. A page may start only so many at once: beyond that, and when the system will not start
// another thread, that one call is refused with a text and the rest go on. When the service ends, the
// stop flag tells running transfers to give up (within about a second) and the threads are waited for.

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/result.h"

namespace ferroway::integration::updater {

// Enough for a page's check, download and install side by side, and several pages besides.
inline constexpr std::size_t kMaxRunningCalls = 8;

class TaskThreads {
 public:
  explicit TaskThreads(std::shared_ptr<std::atomic<bool>> stop, std::size_t max_running = kMaxRunningCalls)
      : stop_(std::move(stop)), max_running_(max_running) {}
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // Any thread: starts task on a new thread. Threads whose task has ended are joined here. Refused,
  // without running task, when max_running tasks are still running or no thread could be started.
  Result<void> run(std::function<void()> task);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::shared_ptr<std::atomic<bool>> stop_;
  const std::size_t max_running_;
  std::mutex mutex_;
  std::list<Running> threads_;
};

}  // namespace ferroway::integration::updater
