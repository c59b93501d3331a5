#pragma once

// The asynchronous task runtime: a small pool of worker threads that runs tasks in the order they
// were queued. Page commands, local asset answers and downloads run here, never on the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ferroway::framework {

class TaskPool {
 public:
  explicit TaskPool(unsigned workers);
  ~TaskPool();  // finishes the running tasks, drops the queued ones, joins the workers
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Any thread. Ignored once the pool is stopping.
  void spawn(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ferroway::framework
