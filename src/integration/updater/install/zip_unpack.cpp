/*
 * Unpacks a zip held in memory and then picks the installer out of the resulting folder.
 * unpack_zip opens the bytes through libzip and has read_entries turn the archive's directory into
 * a list of checked relative paths. extract_file then copies the files out one at a time, so the
 * list must be complete before the first write. find_installer looks only at the folder on disk
 * and has something to find once unpacking has filled it.
 */
#include "integration/updater/install/zip_unpack.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/updater/install/install_texts.h"

namespace ferroway::integration::updater {
namespace {

// zip_discard closes the archive without writing anything back and also releases the source the
// archive took over.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct Entry {
  // Files are opened by this number and not by name, so two entries with equal names stay
  // distinct.
  zip_uint64_t index = 0;
  std::filesystem::path relative;  // inside the folder
  bool is_directory = false;
};

Error invalid(std::string_view detail) {
  return Error{texts::invalid_zip(detail)};
}
Error io_error() {
  return Error{std::string(texts::kZipIoError)};
}

// The entry's path below the folder, or nothing when it is absolute, names a drive, or climbs above
// the folder. Both slashes separate: an archive made on Windows may use either.
std::optional<std::filesystem::path> enclosed_path(std::string_view name) {
  // The empty test comes first because front() on an empty view is undefined.
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  // With <= a trailing slash gives one last empty part: "a/" yields "a", then "", which is skipped
  // below.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // A colon is refused anywhere in a part and on every system, so "C:" fails and so does
    // "a:b.txt".
    if (part.find(':') != std::string_view::npos) return std::nullopt;
    // "a/../b.exe" becomes "b.exe", while "a/../../b.exe" is refused at the second "..", when no
    // part is left to drop.
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  std::filesystem::path path;
  for (const auto& part : parts) path /= part;
  return path;
}

Result<std::vector<Entry>> read_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // Caught before the cast below, which would turn -1 into an enormous bound.
  if (count < 0) return invalid(zip_strerror(archive));
  std::vector<Entry> entries;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, i, 0, &stat) != 0) return invalid(zip_strerror(archive));
    const std::string_view name = (stat.valid & ZIP_STAT_NAME) ? stat.name : "";
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
      return Error{texts::unsupported_zip(texts::kZipEncrypted)};
    }
    // An entry whose method libzip cannot tell is treated like a compressed one.
    if (!(stat.valid & ZIP_STAT_COMP_METHOD) || stat.comp_method != ZIP_CM_STORE) {
      return Error{texts::unsupported_zip(texts::kZipCompressed)};
    }
    auto relative = enclosed_path(name);
    if (!relative) return invalid(texts::kZipBadPath);
    // back() needs a non-empty name, which enclosed_path has already ensured.
    const bool is_directory = name.back() == '/' || name.back() == '\\';
    // "./" stands for the folder itself and passes; "a/.." also reduces to nothing but claims to
    // be a file, so it is refused.
    if (relative->empty() && !is_directory) return invalid(texts::kZipBadPath);
    entries.push_back(Entry{i, std::move(*relative), is_directory});
  }
  return entries;
}

// Copies the entry to target in pieces: the archive is already in memory, and an entry's recorded size
// is not trusted for an allocation.
Result<void> extract_file(zip_t* archive, const Entry& entry, const std::filesystem::path& target) {
  zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
  if (file == nullptr) return invalid(zip_strerror(archive));
  std::FILE* out = std::fopen(target.string().c_str(), "wb");
  if (out == nullptr) {
    zip_fclose(file);
    return io_error();
  }
  std::vector<char> buffer(64 * 1024);
  Result<void> result;
  for (;;) {
    // Reading on until 0, not up to a recorded size, lets libzip report a checksum mismatch as a
    // failed read.
    const zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
    if (read < 0) {
      result = invalid(zip_file_strerror(file));
      break;
    }
    if (read == 0) break;
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(read), out) != static_cast<size_t>(read)) {
      result = io_error();
      break;
    }
  }
  zip_fclose(file);
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here; an earlier
  // error is kept.
  if (std::fclose(out) != 0 && result.ok()) result = io_error();
  return result;
}

}  // namespace

Result<void> unpack_zip(std::string_view package, const std::filesystem::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the bytes with the caller: libzip neither copies nor frees them, so package must
  // outlive the archive.
  zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
  if (source == nullptr) {
    Error failure = invalid(zip_error_strerror(&error));
    zip_error_fini(&error);
    return failure;
  }
  // On success the archive owns the source; on failure it stays ours, hence the zip_source_free
  // below.
  Archive archive{zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error)};
  if (!archive) {
    zip_source_free(source);
    Error failure = invalid(zip_error_strerror(&error));
    zip_error_fini(&error);
    return failure;
  }
  zip_error_fini(&error);

  // Check every entry first, then write.
  auto entries = read_entries(archive.get());
  if (!entries.ok()) return entries.error();
  for (const Entry& entry : *entries) {
    const auto target = folder / entry.relative;
    std::error_code ec;
    // Parents are created for files too, since a zip may hold "bin/setup.exe" with no entry for
    // "bin/".
    std::filesystem::create_directories(entry.is_directory ? target : target.parent_path(), ec);
    if (ec) return io_error();
    if (entry.is_directory) continue;
    auto extracted = extract_file(archive.get(), entry, target);
    if (!extracted.ok()) return extracted;
  }
  return {};
}

Result<FoundInstaller> find_installer(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto extension = it->path().extension();
    if (extension == ".exe") return FoundInstaller{it->path(), InstallerKind::setup_program};
    if (extension == ".msi") return FoundInstaller{it->path(), InstallerKind::windows_installer};
  }
  // A failed listing also ends the loop, so ec separates it from a folder without an installer.
  if (ec) return Error{ec.message()};
  return Error{std::string(texts::kInstallerNotFound)};
}

}  // namespace ferroway::integration::updater
