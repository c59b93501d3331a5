// scheme-register-windows SCHEME PROGRAM_PATH: the Windows registry layout of the deep-link
// registration, written to an in-memory registry and read back. The in-memory registry converts text
// with ICU, so the Windows build of the tool (which has the real registry commands) leaves this out.
#include <cstdio>
#include <memory>

#include "config/shell_config.h"
#include "dev_command.h"
#include "integration/deep_link/memory_registry.h"
#include "integration/deep_link/windows_scheme_registrar.h"

namespace ferroway::dev {
namespace {

int scheme_register_windows(const Args& args) {
  if (args.size() != 2) return 2;
  auto registry = std::make_shared<integration::MemoryRegistry>();
  integration::WindowsSchemeRegistrar registrar(registry, config::build_shell_config().identity.identifier,
                                                [path = args[1]]() -> Result<std::string> { return path; });
  if (auto done = registrar.register_scheme(args[0]); !done) {
    std::fprintf(stderr, "%s\n", done.error().message.c_str());
    return 1;
  }
  for (const auto& w : registry->writes()) {
    std::printf("%s\\%s\t%s\t%s\n", integration::registry_root_name(w.root), w.key.c_str(), w.name.c_str(),
                w.data.c_str());
  }
  const auto registered = registrar.is_registered(args[0]);
  if (!registered) {
    std::fprintf(stderr, "%s\n", registered.error().message.c_str());
    return 1;
  }
  std::printf("is_registered: %s\n", *registered ? "true" : "false");
  return 0;
}

const Registrar windows_registrar{
    {"scheme-register-windows", "SCHEME PROGRAM_PATH", &scheme_register_windows}};

}  // namespace
}  // namespace ferroway::dev
