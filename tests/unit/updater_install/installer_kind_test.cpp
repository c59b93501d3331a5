#include "integration/updater/install/installer_kind.h"

#include <gtest/gtest.h>

namespace ferroway::integration::updater {
namespace {

TEST(InstallerKind, ToldFromTheLeadingBytes) {
  using namespace std::string_literals;
  const std::optional<InstallerKind> none;
  const std::pair<std::string, std::optional<InstallerKind>> cases[] = {
      {"PK\x03\x04rest"s, InstallerKind::zip_archive},
      {"PK\x05\x06"s, InstallerKind::zip_archive},
      {"PK\x07\x08"s, InstallerKind::zip_archive},
      {"PK00PK\x03\x04"s, InstallerKind::zip_archive},
      {"PK00PK\x05\x06"s, none},
      {"PK\x03"s, none},
      {"PK\x01\x02"s, none},
      {"MZ"s, InstallerKind::setup_program},
      {"MZ\x90\x00\x03"s, InstallerKind::setup_program},
      {"M"s, none},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s, InstallerKind::windows_installer},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00"s, InstallerKind::windows_installer},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"s, none},
      {""s, none},
      {"\x7F"
       "ELF"s,
       none},
  };
  for (const auto& [bytes, kind] : cases)
    EXPECT_EQ(installer_kind(bytes), kind) << testing::PrintToString(bytes);
}

}  // namespace
}  // namespace ferroway::integration::updater
