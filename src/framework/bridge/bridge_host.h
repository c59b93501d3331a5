#pragma once

// What the bridge needs from the platform beyond the Backend: a way to reach a page's bridge script,
// and the window facts the core "window" and "webview" commands answer with. The GTK backend supplies
// one (platform/gtk/bridge/page_bridge.h); tests supply their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace ferroway::framework::bridge {

// One document of one web view: messages for it are dropped once the web view shows another.
struct PageAddress {
  std::string window_label;
  std::string webview_label;
  std::uint64_t document = 0;
};

struct Point {
  int x = 0;
  int y = 0;
};
struct Size {
  int width = 0;
  int height = 0;
};

// Positions and sizes in physical pixels, as pages expect them; scale_factor converts to logical.
struct WindowState {
  std::string label;
  std::string title;
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool always_on_top = false;
  bool closable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool enabled = true;
  Point inner_position;
  Size inner_size;
  Point outer_position;
  Size outer_size;
  double scale_factor = 1.0;
  std::string theme;       // "light" or "dark"
  std::string monitor;     // name of the monitor holding the window's centre
  Point webview_position;  // relative to the window's inner area
  Size webview_size;
};

struct MonitorInfo {
  std::string name;
  Point position;
  Size size;
  Point work_area_position;
  Size work_area_size;
  double scale_factor = 1.0;
  bool primary = false;
};

class BridgeHost {
 public:
  virtual ~BridgeHost() = default;

  // Any thread. Hands one JSON message to the bridge script of that document, in the order of the
  // calls; dropped when the web view has since loaded another document or is gone.
  virtual void send_to_page(const PageAddress& page, std::string message) = 0;

  // Any thread; the answers are read on the main thread.
  virtual std::vector<std::string> window_labels() = 0;
  virtual std::optional<WindowState> window_state(const std::string& label) = 0;
  virtual std::vector<MonitorInfo> monitors() = 0;
  virtual std::optional<Point> cursor_position() = 0;

  // Any thread; carried out on the main thread.
  virtual Result<void> set_visible(const std::string& label, bool visible) = 0;
  virtual Result<void> focus(const std::string& label) = 0;
  virtual Result<void> toggle_maximize(const std::string& label) = 0;
  virtual Result<void> toggle_devtools(const std::string& label) = 0;

  // Main thread: listener hears of every document that commits in a web view (address names the new
  // document), so state kept for the documents it replaced can go at once. One listener; empty
  // removes it.
  virtual void set_commit_listener(std::function<void(const PageAddress& committed)> listener) {
    (void)listener;
  }
};

}  // namespace ferroway::framework::bridge
