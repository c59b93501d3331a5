#pragma once

#include "framework/app.h"

namespace ferroway::shell {

// Serves the compiled-in asset bundle at the local asset origin, with the configuration's content
// security policy on HTML documents. Answers are built on the worker pool.
void serve_local_assets(framework::App& app);

}  // namespace ferroway::shell
