// The configuration's thread must get its full stack: when the stack size cannot be set, the build
// is not run on a default-sized stack but reported as a thread that could not start.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "config/shell_config.h"

namespace {

std::atomic<bool> refuse_stack_size{false};
std::atomic<int> builds{0};

}  // namespace

// Stands in for the C library's function in this test binary (it is looked up here first), so the
// test can make it fail; otherwise it hands over to the real one.
extern "C" int pthread_attr_setstacksize(pthread_attr_t* attr, size_t size) {
  if (refuse_stack_size) return EINVAL;
  using Real = int (*)(pthread_attr_t*, size_t);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_attr_setstacksize"));
  return real(attr, size);
}

namespace ferroway::config {
namespace {

ConfigBundle counted_build() {
  ++builds;
  return ConfigBundle{};
}

TEST(ShellConfigThread, AStackSizeThatCannotBeSetIsAThreadThatCannotStart) {
  refuse_stack_size = true;
  const Result<ConfigBundle> refused = build_config_bundle_on_thread(counted_build);
  refuse_stack_size = false;
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, kThreadStartFailed);
  EXPECT_EQ(builds, 0);

  EXPECT_TRUE(build_config_bundle_on_thread(counted_build).ok());
  EXPECT_EQ(builds, 1);
}

}  // namespace
}  // namespace ferroway::config
