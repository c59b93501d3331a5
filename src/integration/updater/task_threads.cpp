#include "integration/updater/task_threads.h"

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

void TaskThreads::run(std::function<void()> task) {
  std::list<Running> finished;
  std::lock_guard lock(mutex_);
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (it->done->load()) {
      finished.splice(finished.end(), threads_, it++);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back({std::thread([task = std::move(task), done] {
                        task();
                        done->store(true);
                      }),
                      done});
  // The ended threads are joined outside the list, still under the lock: each join is immediate.
  for (auto& running : finished) running.thread.join();
}

}  // namespace ferroway::integration::updater
