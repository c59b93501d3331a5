#pragma once

// The updater's own threads: each command runs on a thread of its own, so a check or download that
// waits on a slow server never holds the shared workers that answer every other page call and local
// asset. When the service ends, the stop flag tells running transfers to give up (within about a
// second) and the threads are waited for.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace ferroway::integration::updater {

class TaskThreads {
 public:
  explicit TaskThreads(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // Any thread: starts task on a new thread. Threads whose task has ended are joined here.
  void run(std::function<void()> task);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::shared_ptr<std::atomic<bool>> stop_;
  std::mutex mutex_;
  std::list<Running> threads_;
};

}  // namespace ferroway::integration::updater
