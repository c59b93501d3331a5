// The web platform a page finds in the main window, where the installed engine has it: the Storage
// API, idle callbacks, WebRTC and media capture, and the formats of everyday video.
#include <fstream>
#include <optional>
#include <sstream>

#include "base/base64.h"
#include "integration/browser/browser_fixture.h"

namespace ferroway::bridge_engine {
namespace {

// Whether the switch named (a feature's identifier, or a settings property) is on in settings; nothing
// when the installed engine has no such switch.
std::optional<bool> switched_on(WebKitSettings* settings, const std::string& name) {
  if (name.starts_with("enable-")) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name.c_str())) return std::nullopt;
    gboolean on = FALSE;
    g_object_get(settings, name.c_str(), &on, nullptr);
    return on != FALSE;
  }
  WebKitFeatureList* all = webkit_settings_get_all_features();
  std::optional<bool> on;
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (name == webkit_feature_get_identifier(feature))
      on = webkit_settings_get_feature_enabled(settings, feature) != FALSE;
  }
  webkit_feature_list_unref(all);
  return on;
}

using WebPlatform = MainWindow;

TEST_F(WebPlatform, WhatTheEngineHasIsOn) {
  const struct {
    std::string needs;   // the engine's switch for it
    std::string global;  // what a page finds when the engine has it
    std::string script;
    json expected;
  } cases[] = {
      {"StorageAPIEstimate", "navigator.storage",
       "const e = await navigator.storage.estimate(); return e.quota > 0 && e.usage >= 0;", true},
      {"StorageAPI", "navigator.storage", "return typeof await navigator.storage.persisted();", "boolean"},
      {"RequestIdleCallback", "requestIdleCallback",
       "return await new Promise(r => requestIdleCallback(d => r(typeof d.timeRemaining())));", "number"},
      {"enable-webrtc", "RTCPeerConnection",
       "const pc = new RTCPeerConnection(); pc.createDataChannel('x'); const o = await pc.createOffer();"
       "pc.close(); return o.type;",
       "offer"},
      {"enable-media-stream", "navigator.mediaDevices",
       "const d = await navigator.mediaDevices.enumerateDevices();"
       "return [Array.isArray(d), typeof navigator.mediaDevices.getUserMedia];",
       json::array({true, "function"})},
  };
  g_object_set(webkit_web_view_get_settings(view), "enable-mock-capture-devices", TRUE, nullptr);
  show("<!doctype html><body>platform</body>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needs);
    const auto on = switched_on(webkit_web_view_get_settings(view), c.needs);
    if (!on) {
      std::printf("skipped: the installed engine has no switch %s\n", c.needs.c_str());
      continue;
    }
    EXPECT_TRUE(*on) << "left off";
    // An engine built without the feature has the switch all the same: the page tells.
    if (page("return typeof " + c.global + ";") == "undefined") {
      std::printf("skipped: the installed engine has %s but no %s\n", c.needs.c_str(), c.global.c_str());
      continue;
    }
    EXPECT_EQ(page("try { " + c.script + " } catch (e) { return String(e); }"), c.expected);
  }
}

TEST_F(WebPlatform, AnH264AndAacClipPlays) {
  std::ifstream in(std::string(FERROWAY_SOURCE_DIR) + "/tests/integration/browser/media/h264-aac.mp4",
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_GT(bytes.str().size(), 1000u);
  show("<!doctype html><body><video muted></video></body>");
  const json played = page(
      "const bytes = Uint8Array.from(atob(" + json(base64::encode(bytes.str())).dump() +
      "), c => c.charCodeAt(0));"
      "const v = document.querySelector('video');"
      // The clip's last picture: a white ball on black.
      "const lit_pixels = v => { const c = document.createElement('canvas'); c.width = 160; c.height = 120;"
      " const g = c.getContext('2d'); g.drawImage(v, 0, 0);"
      " return g.getImageData(0, 0, 160, 120).data.filter((x, i) => i % 4 == 0 && x > 128).length; };"
      "const playable = v.canPlayType('video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"');"
      "v.src = URL.createObjectURL(new Blob([bytes], {type: 'video/mp4'}));"
      "const ended = new Promise((ok, no) => { v.onended = ok; v.onerror = () => no(v.error); });"
      "try { await v.play(); await ended; } catch (e) { return {playable, error: String(e && (e.message "
      "|| e.code))}; }"
      "return {playable, width: v.videoWidth, played: v.currentTime > 1.5, audioTracks: "
      "v.audioTracks.length, lit: lit_pixels(v) > 0};");
  // Two seconds of 160x120 pictures and a tone.
  EXPECT_EQ(
      played,
      json({{"playable", "probably"}, {"width", 160}, {"played", true}, {"audioTracks", 1}, {"lit", true}}));
}

TEST_F(WebPlatform, TheEverydayFormatsArePlayable) {
  show("<!doctype html><body>formats</body>");
  for (const char* type : {"video/mp4; codecs=\"avc1.640028, mp4a.40.2\"",
                           "video/webm; codecs=\"vp8, vorbis\"", "video/webm; codecs=\"vp9, opus\"",
                           "audio/ogg; codecs=\"opus\"", "video/mp4; codecs=\"av01.0.05M.08\""}) {
    EXPECT_EQ(page("return document.createElement('video').canPlayType(" + json(type).dump() + ");"),
              "probably")
        << type;
  }
}

}  // namespace
}  // namespace ferroway::bridge_engine
