#include "shell/main_window.h"

#include <cstdio>

#include "base/url/url.h"
#include "shell/identity.h"

namespace ferroway::shell {

namespace {

void bring_forward(const framework::WindowHandle& window) {
  // Each request goes out even if the one before failed; failures are dropped.
  window.show();
  window.unminimize();
  window.focus();
}

}  // namespace

Result<framework::WindowHandle> create_main_window(framework::App& app, const std::string& identity_script,
                                                   std::string_view app_url) {
  // 1. The start URL passed the desktop URL policy, so it parses; anything else is a broken build.
  const auto url = url::parse(app_url);
  if (!url) {
    std::fprintf(stderr, "valid app url\n");
    app.exit_process(101);
  }

  // 2. The window as the shell shows it.
  framework::WindowSettings settings;
  settings.label = MAIN_WINDOW_LABEL;
  settings.title = PRODUCT_NAME;  // kept: the page's title is not copied
  settings.url = url->href();
  settings.width = 1280;
  settings.height = 832;
  settings.min_width = 960;
  settings.min_height = 640;
  settings.resizable = true;
  settings.decorated = true;
  settings.centered = true;
  settings.visible = true;
  settings.focused = true;
  settings.init_scripts = {identity_script};

  // 3. A failure here fails the setup step.
  return app.create_window(std::move(settings));
}

void focus_main_window(framework::App& app) {
  const auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  bring_forward(*window);
}

void open_in_main_window(framework::App& app, std::string_view url_text) {
  // 1. No window, nothing to do: the text is not even parsed.
  const auto window = app.get_window(MAIN_WINDOW_LABEL);
  if (!window) return;
  // 2. Only an absolute URL is followed.
  if (const auto url = url::parse(url_text)) window->navigate(url->href());
  // 3. The window comes forward either way.
  bring_forward(*window);
}

}  // namespace ferroway::shell
