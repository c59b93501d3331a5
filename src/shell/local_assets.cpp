#include "shell/local_assets.h"

#include "config/assets/serve_local_asset.h"
#include "config/local_origin.h"

namespace ferroway::shell {

void serve_local_assets(framework::App& app) {
  const config::ConfigBundle& bundle = app.config();
  if (!bundle.assets) return;
  app.backend().register_local_scheme(
      config::kLocalAssetScheme,
      [assets = bundle.assets,
       csp = &bundle.config.security.content_security_policy](const framework::SchemeRequest& request) {
        config::AssetResponse answer =
            config::serve_local_asset(*assets, request.url, request.window_start_url, *csp);
        return framework::SchemeResponse{answer.status, std::move(answer.headers), std::move(answer.body)};
      });
}

}  // namespace ferroway::shell
