/*
 * Checks how a suggested download name becomes a name that can be used inside one folder.
 * plain_file_name drops directories, leading dots, control characters and invisible direction
 * marks, falls back to "download" when nothing is left, and limits the length in bytes.
 * numbered_name then makes variants of a name by putting a counter in it.
 */
#include "integration/browser/download_name.h"

#include <gtest/gtest.h>

#include <string>

namespace ferroway::integration {
namespace {

TEST(PlainFileName, KeepsOnlyAPlainNameInsideTheFolder) {
  // Two entries give their length explicitly. For the one with a zero byte this is essential:
  // built from a plain literal, the string would end at that byte and hold just "a" instead of all
  // 7 bytes.
  const struct {
    std::string suggested;
    std::string plain;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"dir/", "download"},
      {"..", "download"},
      {".bashrc", "bashrc"},
      {"...hidden.txt", "hidden.txt"},
      {" . report.txt ", "report.txt"},
      {std::string("re\x01po\x1frt\x7f.txt", 13), "report.txt"},
      {std::string("a\0b.txt", 7), "ab.txt"},
      {"a\nb\r.txt", "ab.txt"},
      {"x\xc2\x85y.txt", "xy.txt"},            // NEL, a C1 control
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},  // é stays
      {"bad\xff.txt", "bad.txt"},              // not UTF-8: ASCII only
      {"", "download"},
      // Direction and zero-width controls, which make a name display as another.
      {"report\u202Efdp.exe", "reportfdp.exe"},
      {"\u202Ax\u202By\u202Cz\u202Dw.txt", "xyzw.txt"},
      {"a\u2066b\u2067c\u2068d\u2069.txt", "abcd.txt"},
      {"z\u200Bw\u200Cj\u200Dl\u200Er\u200F.txt", "zwjlr.txt"},
      {"\u200B.bashrc", "bashrc"},
      // Their neighbours are ordinary text: a hyphen, a paragraph separator, a superscript zero.
      {"a\u2010b\u2029c\u2070.txt", "a\u2010b\u2029c\u2070.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.plain) << c.suggested;
}

TEST(PlainFileName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  // The input is 304 bytes long. The cut has to come out of the run of a's, since the result must
  // still end in .pdf.
  const std::string long_name = plain_file_name(std::string(300, 'a') + ".pdf");
  EXPECT_EQ(long_name.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(long_name.ends_with("a.pdf"));

  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";  // 300 bytes of é
  const std::string cut = plain_file_name(accents + ".txt");
  // At most, not exactly, the limit: each é takes two bytes, so keeping whole characters can leave
  // the name one byte short.
  EXPECT_LE(cut.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut.ends_with("\xc3\xa9.txt")) << "cut inside a character";

  const std::string no_short_extension = plain_file_name(std::string(150, 'b') + "." + std::string(100, 'c'));
  EXPECT_EQ(no_short_extension.size(), kMaxDownloadNameBytes);
}

TEST(NumberedName, GoesBeforeTheExtension) {
  const struct {
    std::string name;
    int n;
    std::string numbered;
  } cases[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"README", 2, "README (2)"},
      {"archive.tar.gz", 1, "archive (1).tar.gz"},
      {"photo.2024.jpg", 1, "photo.2024 (1).jpg"},
  };
  // The number 0 leaves the name unchanged. The counter goes before .tar.gz as a whole, but in
  // photo.2024.jpg just .jpg counts as the extension.
  for (const auto& c : cases) EXPECT_EQ(numbered_name(c.name, c.n), c.numbered) << c.name << " " << c.n;
}

}  // namespace
}  // namespace ferroway::integration
