// Subcommands over the update package steps: signature verification, the installer kind, unpacking an
// archive and the installer command lines.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "dev_command.h"
#include "integration/updater/install/install_environment.h"
#include "integration/updater/install/install_texts.h"
#include "integration/updater/install/installer_command.h"
#include "integration/updater/install/installer_kind.h"
#include "integration/updater/install/zip_unpack.h"
#include "integration/updater/verify/minisign_verify.h"

namespace ferroway::dev {
namespace {

namespace updater = integration::updater;

// Reads the file into bytes and returns true, or prints the system's text for the failed open and
// returns false, leaving bytes untouched. Callers then just return 1.
bool read_whole_file(const std::string& path, std::string& bytes) {
  // Binary mode keeps Windows from translating line ends, which would change the bytes that the
  // signature and format checks see.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("%s\n", std::generic_category().message(errno).c_str());
    return false;
  }
  std::ostringstream out;
  // For an empty file this inserts nothing and sets the failbit on out; str() still gives an empty
  // string, so the result is true with no bytes.
  out << in.rdbuf();
  bytes = out.str();
  return true;
}

// Refusals go to standard output as the command's result with status 1, while usage errors go to
// standard error with status 2.
int fail(const std::string& text) {
  std::printf("%s\n", text.c_str());
  return 1;
}

// verify PUBKEY_B64 SIG_B64 FILE: "verified", or the verifier's text.
int verify(const Args& args) {
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: verify PUBKEY_B64 SIG_B64 FILE\n");
    return 2;
  }
  std::string package;
  if (!read_whole_file(args[2], package)) return 1;
  // The command line gives key, signature, file, but the verifier takes package, signature, key.
  // All three are string views, so a swapped order would still compile.
  auto verified = updater::verify_signature(package, args[1], args[0]);
  if (!verified.ok()) return fail(verified.error().message);
  std::printf("verified\n");
  return 0;
}

// installer-kind FILE: "zip", "exe" or "msi".
int installer_kind(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: installer-kind FILE\n");
    return 2;
  }
  std::string package;
  if (!read_whole_file(args[0], package)) return 1;
  const auto kind = updater::installer_kind(package);
  if (!kind) return fail(std::string(updater::texts::kInvalidBinaryFormat));
  // Indexed by the enumerator's numeric value, so the order must match the enumeration: 0 prints
  // "zip", 1 "exe", 2 "msi". A new kind needs an entry here too.
  const char* names[] = {"zip", "exe", "msi"};
  std::printf("%s\n", names[static_cast<int>(*kind)]);
  return 0;
}

// unpack-installer ZIP FOLDER: unpacks into FOLDER (created when missing) and prints the installer
// found there.
int unpack_installer(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: unpack-installer ZIP FOLDER\n");
    return 2;
  }
  std::string archive;
  if (!read_whole_file(args[0], archive)) return 1;
  std::error_code ec;
  std::filesystem::create_directories(args[1], ec);
  // The error code is tested rather than the return value, which is also false when the folder
  // already exists.
  if (ec) return fail(ec.message());
  auto unpacked = updater::unpack_zip(archive, args[1]);
  if (!unpacked.ok()) return fail(unpacked.error().message);
  auto found = updater::find_installer(args[1]);
  if (!found.ok()) return fail(found.error().message);
  std::printf("%s\n", found->path.string().c_str());
  return 0;
}

// installer-command exe|msi MODE PACKAGE_PATH [--installer-arg ARG]... [-- RELAUNCH_ARG...]: the program
// to start, then the parameter string.
int installer_command(const Args& args) {
  const char* usage =
      "usage: installer-command exe|msi MODE PACKAGE_PATH [--installer-arg ARG]... [-- RELAUNCH_ARG...]\n";
  if (args.size() < 3 || (args[0] != "exe" && args[0] != "msi")) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const auto mode = updater::parse_install_mode(args[1]);
  if (!mode) {
    std::fprintf(stderr, "unknown install mode: %s\n", args[1].c_str());
    return 2;
  }
  std::vector<std::string> installer_args, program_args;
  size_t i = 3;
  // Options come in pairs, so "--" ends the list only where an option name is due; after
  // "--installer-arg" it is taken as a value. For exe MODE PKG --installer-arg /S -- a b, i goes
  // from 3 to 5 and stops there, leaving a and b for the relaunch.
  for (; i < args.size() && args[i] != "--"; i += 2) {
    if (args[i] != "--installer-arg" || i + 1 >= args.size()) {
      std::fprintf(stderr, "%s", usage);
      return 2;
    }
    installer_args.push_back(args[i + 1]);
  }
  // Without a "--", i equals args.size() here and program_args stays empty; the test keeps the
  // iterator from passing the end.
  if (i < args.size()) program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());

  // SYSTEMROOT is looked up only for msi, as only the chosen branch is evaluated.
  const auto command = args[0] == "exe"
                           ? updater::setup_program_command(args[2], *mode, installer_args, program_args)
                           : updater::windows_installer_command(args[2], *mode, installer_args, program_args,
                                                                updater::environment_text("SYSTEMROOT"));
  std::printf("%s\n%s\n", command.program.c_str(), command.parameters.c_str());
  return 0;
}

// Registrars in one file run top to bottom, which sets their order in the usage list; the order
// between files is not fixed.
Registrar verify_reg{{"verify", "PUBKEY_B64 SIG_B64 FILE", &verify}};
Registrar kind_reg{{"installer-kind", "FILE", &installer_kind}};
Registrar unpack_reg{{"unpack-installer", "ZIP FOLDER", &unpack_installer}};
Registrar command_reg{{"installer-command",
                       "exe|msi MODE PACKAGE_PATH [--installer-arg ARG]... [-- RELAUNCH_ARG...]",
                       &installer_command}};

}  // namespace
}  // namespace ferroway::dev
