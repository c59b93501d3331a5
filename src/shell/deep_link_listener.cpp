// The listener half of deep_link_handler.h: it acts on the main window and the application's events,
// so it stays out of builds that carry only the mapping (the Windows developer tool).
#include "integration/deep_link/deep_link_service.h"
#include "integration/deep_link/deep_link_texts.h"
#include "shell/deep_link_handler.h"
#include "shell/main_window.h"

namespace ferroway::shell {

void act_on_deep_links(framework::App& app, const std::vector<DeepLinkStep>& steps) {
  for (const auto& target : steps) {
    if (target) {
      // Navigates when the target parses, then shows, un-minimises and focuses.
      open_in_main_window(app, *target);
    } else {
      focus_main_window(app);
    }
  }
}

Result<void> listen_for_deep_links(framework::App& app, const ShellUrls& urls) {
  app.listen(integration::deep_link_texts::kNewUrlEvent,
             [&app, targets = deep_link_targets(urls)](const framework::Event& event) {
               if (const auto steps = plan_deep_link_event(event.payload, targets))
                 act_on_deep_links(app, *steps);
             });
  return {};
}

}  // namespace ferroway::shell
