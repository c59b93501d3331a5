// The running program's path as the scheme registration takes it.
#include "platform/win32/program_path.h"

#include <gtest/gtest.h>

namespace ferroway::win32 {
namespace {

TEST(ProgramPath, NamesTheRunningProgram) {
  const auto path = program_path();
  ASSERT_TRUE(path.ok()) << path.error().message;
  EXPECT_TRUE(path->ends_with("\\win32_platform_test.exe")) << *path;
  EXPECT_EQ(path->find('/'), std::string::npos) << *path;
}

}  // namespace
}  // namespace ferroway::win32
