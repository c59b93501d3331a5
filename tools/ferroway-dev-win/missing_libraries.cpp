// The Windows developer tool is built without libsodium and libzip (Debian has no mingw-w64 builds of
// them), so the subcommands that verify a signature or unpack an archive say so instead of linking
// them. Only this tool links these stand-ins; nothing of the shell does.
#include <string>

#include "integration/updater/install/zip_unpack.h"
#include "integration/updater/verify/minisign_verify.h"

namespace ferroway::integration::updater {
namespace {

Error missing(const char* library) {
  return Error{std::string("not in the Windows build: ") + library + " is not available for it here"};
}

}  // namespace

Result<void> verify_signature(std::string_view, std::string_view, std::string_view) {
  return missing("libsodium");
}

Result<void> unpack_zip(std::string_view, const std::filesystem::path&) {
  return missing("libzip");
}

Result<FoundInstaller> find_installer(const std::filesystem::path&) {
  return missing("libzip");
}

}  // namespace ferroway::integration::updater
