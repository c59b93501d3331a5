// The updater's own threads: a bounded number of calls run at once, and a call that cannot be taken on
// (too many running, or no thread to be had) is refused on its own while the program goes on.
#include "integration/updater/task_threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  std::promise<void> later;
  // Declared after what its tasks use, so it joins them before those go.
  TaskThreads threads(std::make_shared<std::atomic<bool>>(false), 2);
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
  // Both held calls end (the hang guard is far beyond that), and a slot is free again.
  for (const auto give_up = std::chrono::steady_clock::now() + 20s;
       ran.load() < 2 && std::chrono::steady_clock::now() < give_up;)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ran.load(), 2);
  EXPECT_TRUE(run_eventually(threads, [&] { later.set_value(); }));
  EXPECT_EQ(later.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(third_ran);
}

// With the address space held to what the process uses now, a new thread's stack cannot be mapped:
// the system refuses the thread, as under a process limit. The refused call answers why and never
// runs; the next one, with the limit lifted, runs. The exit status says which step went wrong.
int refused_then_runs() {
  TaskThreads threads(std::make_shared<std::atomic<bool>>(false));
  bool ran = false;
  rlimit saved{};
  getrlimit(RLIMIT_AS, &saved);
  std::uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit tight = saved;
  tight.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + (std::uint64_t{1} << 20);
  if (setrlimit(RLIMIT_AS, &tight) != 0) return 10;
  const Result<void> refused = threads.run([&] { ran = true; });
  setrlimit(RLIMIT_AS, &saved);
  if (refused) return 1;
  std::fprintf(stderr, "%s\n", refused.error().message.c_str());
  if (!refused.error().message.starts_with("could not start the updater call: ")) return 2;
  std::promise<void> later;
  if (!threads.run([&] { later.set_value(); })) return 3;
  if (later.get_future().wait_for(20s) != std::future_status::ready) return 4;
  return ran ? 5 : 0;
}

TEST(TaskThreads, AThreadTheSystemRefusesRejectsThatCallOnly) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its own address space";
#endif
  // A process of its own: the C library keeps the stacks of ended threads for new ones, and a kept
  // stack needs no new mapping.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(refused_then_runs()), ::testing::ExitedWithCode(0),
              "could not start the updater call");
}

}  // namespace
}  // namespace ferroway::integration::updater
