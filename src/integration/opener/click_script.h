#pragma once

// The opener service's page script (click.js beside this file), compiled in as text.

namespace ferroway::integration {

// Turns clicks on links meant for outside the window into "open_url" calls.
extern const char kExternalLinkClickScript[];

}  // namespace ferroway::integration
