#include "integration/updater/task_threads.h"

#include <exception>

#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {

TaskThreads::~TaskThreads() {
  stop_->store(true);
  std::list<Running> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& running : threads) running.thread.join();
}

Result<void> TaskThreads::run(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // The ended threads are joined first, under the lock: each join is immediate.
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  if (threads_.size() >= max_running_) return Error{texts::too_many_calls(max_running_)};
  try {
    // The list's entry first: once the thread runs, nothing may fail before it is recorded.
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread(), done});
    try {
      threads_.back().thread = std::thread([task = std::move(task), done] {
        task();
        done->store(true);
      });
    } catch (...) {
      threads_.pop_back();
      throw;
    }
  } catch (const std::exception& e) {
    // The system's limit on threads or memory: this call is refused, the program goes on.
    return Error{texts::no_thread(e.what())};
  }
  return {};
}

}  // namespace ferroway::integration::updater
