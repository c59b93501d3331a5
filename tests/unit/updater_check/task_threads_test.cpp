// The updater's own threads: a bounded number of calls run at once, and a call that cannot be taken on
// (too many running, or no thread to be had) is refused on its own while the program goes on.
#include "integration/updater/task_threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

using namespace std::chrono_literals;

// Runs task on threads, retrying while the threads it last started are still winding down; the hang
// guard is far beyond a thread's end.
bool run_eventually(TaskThreads& threads, const std::function<void()>& task) {
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < give_up) {
    if (threads.run(task)) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(TaskThreads, RefusesCallsBeyondItsBoundUntilOneHasEnded) {
  TaskThreads threads(std::make_shared<std::atomic<bool>>(false), 2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  const auto blocking = [&] {
    released.wait();
    ++ran;
  };
  ASSERT_TRUE(threads.run(blocking));
  ASSERT_TRUE(threads.run(blocking));
  bool third_ran = false;
  const auto refused = threads.run([&] { third_ran = true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, texts::too_many_calls(2));
  EXPECT_EQ(refused.error().message, "too many updater calls are running (2); try again when one has ended");

  release.set_value();
  std::promise<void> later;
  EXPECT_TRUE(run_eventually(threads, [&] { later.set_value(); }));
  EXPECT_EQ(later.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(third_ran);
}

// With the address space held to what the process uses now, a new thread's stack cannot be mapped:
// the system refuses the thread, as under a process limit.
TEST(TaskThreads, AThreadTheSystemRefusesRejectsThatCallOnly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its own address space";
#endif
  TaskThreads threads(std::make_shared<std::atomic<bool>>(false));
  bool ran = false;
  Result<void> refused;
  {
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit tight = saved;
    tight.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + (std::uint64_t{1} << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    refused = threads.run([&] { ran = true; });
    setrlimit(RLIMIT_AS, &saved);
  }
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("could not start the updater call: "))
      << refused.error().message;
  EXPECT_FALSE(ran);

  std::promise<void> later;
  ASSERT_TRUE(threads.run([&] { later.set_value(); }));
  EXPECT_EQ(later.get_future().wait_for(20s), std::future_status::ready);
}

}  // namespace
}  // namespace ferroway::integration::updater
