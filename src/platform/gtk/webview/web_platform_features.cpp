#include "platform/gtk/webview/web_platform_features.h"

#include <cstring>

namespace ferroway::platform::gtk {

const std::vector<const char*>& web_platform_feature_ids() {
  static const std::vector<const char*> ids = {
      "StorageAPI",   "StorageAPIEstimate",       "RequestIdleCallback",
      "FileSystem",   "FileSystemWritableStream", "ScreenOrientationAPI",
      "ImageCapture",
  };
  return ids;
}

void enable_web_platform(WebKitSettings* settings) {
  // By identifier, never by position: the list changes from one engine release to the next.
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    for (const char* id : web_platform_feature_ids()) {
      if (std::strcmp(webkit_feature_get_identifier(feature), id) == 0)
        webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(all);
  for (const char* property : {"enable-webrtc", "enable-media-stream"}) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(settings), property))
      g_object_set(settings, property, TRUE, nullptr);
  }
}

}  // namespace ferroway::platform::gtk
