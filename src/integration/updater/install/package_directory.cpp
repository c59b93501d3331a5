#include "integration/updater/install/package_directory.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace ferroway::integration::updater {
namespace {

constexpr std::string_view kNameSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kSuffixLength = 6;
// A name is drawn again only when it exists; after this many draws something else is wrong.
constexpr int kMaxDraws = 100;

std::string random_suffix() {
  std::string suffix;
  for (int i = 0; i < kSuffixLength; ++i) {
    suffix += kNameSymbols[randombytes_uniform(static_cast<std::uint32_t>(kNameSymbols.size()))];
  }
  return suffix;
}

Error system_error(int code) {
  return Error{std::generic_category().message(code)};
}

}  // namespace

Result<std::filesystem::path> create_package_directory(const std::filesystem::path& temporary_folder,
                                                       std::string_view product_name,
                                                       std::string_view version) {
  if (sodium_init() < 0) return system_error(EIO);
  const std::string stem = std::string(product_name) + "-" + std::string(version) + "-updater-";
  std::error_code ec;
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    const auto path = temporary_folder / (stem + random_suffix());
    if (!std::filesystem::create_directory(path, ec)) {
      if (ec && ec != std::errc::file_exists) return Error{ec.message()};
      continue;  // the name exists (as a folder or as anything else)
    }
    // The folder is new and empty; nobody else may read the installer or put files beside it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) return Error{ec.message()};
    return path;
  }
  return system_error(EEXIST);
}

std::string installer_file_name(std::string_view product_name, std::string_view version,
                                std::string_view extension) {
  return std::string(product_name) + "-" + std::string(version) + "-installer" + std::string(extension);
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (file == nullptr) return system_error(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) return system_error(write_errno);
  if (!closed) return system_error(errno);
  return {};
}

}  // namespace ferroway::integration::updater
