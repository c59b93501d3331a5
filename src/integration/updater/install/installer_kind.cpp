#include "integration/updater/install/installer_kind.h"

namespace ferroway::integration::updater {
namespace {

bool begins_with(std::string_view bytes, std::string_view prefix) {
  return bytes.starts_with(prefix);
}

}  // namespace

std::optional<InstallerKind> installer_kind(std::string_view package) {
  using namespace std::string_view_literals;
  // Zip: a local file header, an empty archive's end record or a spanned archive's marker; then the
  // marker of a split archive that was written in one piece.
  for (auto marker : {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv}) {
    if (begins_with(package, marker)) return InstallerKind::zip_archive;
  }
  if (begins_with(package, "PK00PK\x03\x04"sv)) return InstallerKind::zip_archive;
  if (begins_with(package, "MZ"sv)) return InstallerKind::setup_program;
  if (begins_with(package, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return InstallerKind::windows_installer;
  return std::nullopt;
}

}  // namespace ferroway::integration::updater
