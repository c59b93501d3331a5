// scheme-register SCHEME, scheme-unregister SCHEME, scheme-is-registered SCHEME: the deep-link
// registration commands on the real registry with the running program's path. They print
// "registered", "unregistered" or "true"/"false", or the error text with exit status 1.
#include <cstdio>
#include <memory>

#include "config/application_identity.h"
#include "dev_command.h"
#include "integration/deep_link/windows_scheme_registrar.h"
#include "platform/win32/program_path.h"
#include "platform/win32/registry.h"

namespace ferroway::dev {
namespace {

integration::WindowsSchemeRegistrar registrar() {
  return integration::WindowsSchemeRegistrar(std::make_shared<win32::Win32Registry>(),
                                             config::kApplicationIdentifier, &win32::program_path);
}

int fail(const Error& error) {
  std::printf("%s\n", error.message.c_str());
  return 1;
}

int scheme_register(const Args& args) {
  if (args.size() != 1) return 2;
  const auto done = registrar().register_scheme(args[0]);
  if (!done.ok()) return fail(done.error());
  std::printf("registered\n");
  return 0;
}

int scheme_unregister(const Args& args) {
  if (args.size() != 1) return 2;
  const auto done = registrar().unregister_scheme(args[0]);
  if (!done.ok()) return fail(done.error());
  std::printf("unregistered\n");
  return 0;
}

int scheme_is_registered(const Args& args) {
  if (args.size() != 1) return 2;
  const auto registered = registrar().is_registered(args[0]);
  if (!registered.ok()) return fail(registered.error());
  std::printf("%s\n", *registered ? "true" : "false");
  return 0;
}

const Registrar register_registrar{{"scheme-register", "SCHEME", &scheme_register}};
const Registrar unregister_registrar{{"scheme-unregister", "SCHEME", &scheme_unregister}};
const Registrar is_registered_registrar{{"scheme-is-registered", "SCHEME", &scheme_is_registered}};

}  // namespace
}  // namespace ferroway::dev
