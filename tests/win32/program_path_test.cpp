// The "\\?\" rule of the program path the scheme registration writes.
#include "platform/win32/program_path.h"

#include <gtest/gtest.h>

namespace ferroway::win32 {
namespace {

TEST(ProgramPath, LongPathPrefixDroppedOnlyWhileThePathStaysTheSame) {
  const std::wstring long_name(300, L'a');
  struct Case {
    std::wstring in;
    std::wstring out;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Ferroway\\ferroway.exe", L"C:\\Program Files\\Ferroway\\ferroway.exe"},
      {L"\\\\?\\C:\\Program Files\\Ferroway\\ferroway.exe", L"C:\\Program Files\\Ferroway\\ferroway.exe"},
      {L"\\\\?\\UNC\\host\\share\\ferroway.exe", L"\\\\host\\share\\ferroway.exe"},
      // Each of these means something else (or nothing) without the prefix, so it stays.
      {L"\\\\?\\C:\\" + long_name + L"\\ferroway.exe", L"\\\\?\\C:\\" + long_name + L"\\ferroway.exe"},
      {L"\\\\?\\C:\\dir.\\ferroway.exe", L"\\\\?\\C:\\dir.\\ferroway.exe"},
      {L"\\\\?\\C:\\dir \\ferroway.exe", L"\\\\?\\C:\\dir \\ferroway.exe"},
      {L"\\\\?\\C:\\nul\\ferroway.exe", L"\\\\?\\C:\\nul\\ferroway.exe"},
      {L"\\\\?\\C:\\x\\COM1.exe", L"\\\\?\\C:\\x\\COM1.exe"},
      {L"\\\\?\\C:\\x\\..\\ferroway.exe", L"\\\\?\\C:\\x\\..\\ferroway.exe"},
      {L"\\\\?\\C:\\x/y\\ferroway.exe", L"\\\\?\\C:\\x/y\\ferroway.exe"},
      {L"\\\\?\\C:\\a\\\\ferroway.exe", L"\\\\?\\C:\\a\\\\ferroway.exe"},
      {L"\\\\?\\Volume{0b1c}\\ferroway.exe", L"\\\\?\\Volume{0b1c}\\ferroway.exe"},
      {L"\\\\?\\UNC\\host", L"\\\\?\\UNC\\host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_long_path_prefix(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  }
}

TEST(ProgramPath, NamesTheRunningProgram) {
  const auto path = program_path();
  ASSERT_TRUE(path.ok()) << path.error().message;
  EXPECT_TRUE(path->ends_with("\\win32_platform_test.exe")) << *path;
  EXPECT_FALSE(path->starts_with("\\\\?\\")) << *path;
}

}  // namespace
}  // namespace ferroway::win32
