// The bridge host of the GTK backend: delivery to pages, and the window and web-view queries and
// commands, always carried out on the main thread.

#include <chrono>
#include <functional>
#include <thread>

#include "framework/bridge/main_thread_host.h"
#include "platform/gtk/bridge/attached_views.h"
#include "platform/gtk/bridge/page_bridge.h"
#include "platform/gtk/desktop/colour_scheme.h"

namespace ferroway::platform::gtk {

namespace bridge = framework::bridge;

namespace {

// Carries the std::function through GLib's untyped data pointer.
struct Posted {
  std::function<void()> work;
};

// Queues the work on the default main context, which GLib allows from any thread. The default
// priority puts it ahead of ordinary idle work. The source runs once, and its destroy callback
// frees the box, also when the source is removed before it ever ran.
void post_to_main(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Posted*>(data)->work();
        return G_SOURCE_REMOVE;
      },
      new Posted{std::move(work)}, [](gpointer data) { delete static_cast<Posted*>(data); });
}

// The window that holds the labelled view, or null. GTK returns the topmost ancestor, which for a
// view not placed in a window is some other widget or the view itself, hence the type check.
GtkWindow* window_of(std::string_view label) {
  WebKitWebView* view = attached_view(label);
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The monitor's model, or its index on the display when it reports none: the second monitor
// becomes "monitor-1". Two monitors of the same model share a name. Window states and the monitor
// list both use this function, so their names can be matched.
std::string monitor_name(GdkDisplay* display, GdkMonitor* monitor) {
  const char* model = gdk_monitor_get_model(monitor);
  if (model && *model) return model;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return "monitor-" + std::to_string(i);
  }
  return "monitor";
}

// GDK reports geometry in application pixels; multiplying by the monitor's scale factor gives
// device pixels. A 1920x1080 geometry at scale 2 is reported as 3840x2160.
bridge::MonitorInfo monitor_info(GdkDisplay* display, GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  bridge::MonitorInfo info;
  info.name = monitor_name(display, monitor);
  info.position = {geometry.x * scale, geometry.y * scale};
  info.size = {geometry.width * scale, geometry.height * scale};
  info.work_area_position = {work.x * scale, work.y * scale};
  info.work_area_size = {work.width * scale, work.height * scale};
  info.scale_factor = scale;
  info.primary = gdk_monitor_is_primary(monitor);
  return info;
}

// A snapshot of the window and its view, or nothing when the label has no attached view or the
// view is in no window. Sizes and positions are multiplied by the window's scale factor, so
// 800x600 at scale 2 is reported as 1600x1200.
std::optional<bridge::WindowState> read_window_state(const std::string& label) {
  GtkWindow* window = window_of(label);
  WebKitWebView* view = attached_view(label);
  if (!window || !view) return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  bridge::WindowState state;
  state.label = label;
  const char* title = gtk_window_get_title(window);
  // GTK returns null for a window whose title was never set.
  state.title = title ? title : "";
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  state.focused = gtk_window_is_active(window);
  state.maximized = gtk_window_is_maximized(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  state.closable = gtk_window_get_deletable(window);
  // GTK 3 has no separate switch for maximizing, so this follows resizable.
  state.maximizable = state.resizable;
  state.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  state.scale_factor = scale;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {width * scale, height * scale};
  // Stands until the frame extents below replace it; a window not yet realized has no frame to
  // measure.
  state.outer_size = state.inner_size;
  // The GdkWindow exists only once the widget is realized. Before that the minimized, fullscreen
  // and always-on-top flags, the positions and the monitor keep the defaults of WindowState.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    const GdkWindowState flags = gdk_window_get_state(gdk);
    state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
    state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    state.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    state.inner_position = {x * scale, y * scale};
    GdkRectangle frame;
    // The frame extents include the window manager's title bar and borders, unlike the origin read
    // above, which is that of the window's own area.
    gdk_window_get_frame_extents(gdk, &frame);
    state.outer_position = {frame.x * scale, frame.y * scale};
    state.outer_size = {frame.width * scale, frame.height * scale};
    GdkDisplay* display = gdk_window_get_display(gdk);
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk)) {
      state.monitor = monitor_name(display, monitor);
    }
  }
  state.theme = framework::colour_scheme_name(shown_colour_scheme());
  int vx = 0;
  int vy = 0;
  // Where the view's top left corner lies inside the window: below a bar 40 pixels high at scale 2
  // the y value becomes 80. GTK stores nothing when it cannot translate, for instance before the
  // widgets are realized, so the zeros above remain.
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &vx, &vy);
  state.webview_position = {vx * scale, vy * scale};
  state.webview_size = {gtk_widget_get_allocated_width(GTK_WIDGET(view)) * scale,
                        gtk_widget_get_allocated_height(GTK_WIDGET(view)) * scale};
  return state;
}

// Shared path of the window commands: finds the window, runs fn before returning, and turns an
// unknown label into an error. The view passed to fn is not null, since window_of has just found
// the window through that same view.
Result<void> with_window(const std::string& label,
                         const std::function<void(GtkWindow*, WebKitWebView*)>& fn) {
  GtkWindow* window = window_of(label);
  if (!window) return Error{"window not found"};
  fn(window, attached_view(label));
  return {};
}

// Main thread only: make_bridge_host wraps it for the other threads.
class GtkBridgeHost final : public bridge::BridgeHost {
 public:
  void send_to_page(const bridge::PageAddress& page, std::string message) override {
    deliver_to_page(page, message);
  }

  std::vector<std::string> window_labels() override { return attached_labels(); }

  void set_commit_listener(std::function<void(const bridge::PageAddress&)> listener) override {
    set_document_commit_listener(std::move(listener));
  }

  std::optional<bridge::WindowState> window_state(const std::string& label) override {
    return read_window_state(label);
  }

  std::vector<bridge::MonitorInfo> monitors() override {
    std::vector<bridge::MonitorInfo> list;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the list is empty rather than an error.
    if (!display) return list;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(monitor_info(display, gdk_display_get_monitor(display, i)));
    }
    return list;
  }

  std::optional<bridge::Point> cursor_position() override {
    GdkDisplay* display = gdk_display_get_default();
    // Each step may yield null: there may be no display, no default seat, or a seat without a
    // pointer. Any of these ends in no position.
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return std::nullopt;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return bridge::Point{x, y};
  }

  Result<void> set_visible(const std::string& label, bool visible) override {
    return with_window(label, [visible](GtkWindow* window, WebKitWebView*) {
      if (visible) {
        gtk_widget_show(GTK_WIDGET(window));
      } else {
        // Hiding does not destroy the window, so a later call can show it again.
        gtk_widget_hide(GTK_WIDGET(window));
      }
    });
  }

  Result<void> focus(const std::string& label) override {
    // Presenting also shows a hidden window and restores a minimized one; whether it really gets
    // the focus is up to the window manager.
    return with_window(label, [](GtkWindow* window, WebKitWebView*) { gtk_window_present(window); });
  }

  Result<void> toggle_maximize(const std::string& label) override {
    return with_window(label, [](GtkWindow* window, WebKitWebView*) {
      // Both calls are requests to the window manager, so the maximized state may change only
      // after this returns.
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
    });
  }

  Result<void> toggle_devtools(const std::string& label) override {
    return with_window(label, [](GtkWindow*, WebKitWebView* view) {
      WebKitSettings* settings = webkit_web_view_get_settings(view);
      // WebKit offers the inspector only with developer extras enabled, so this comes before
      // showing it. The setting stays on after the inspector is closed.
      webkit_settings_set_enable_developer_extras(settings, TRUE);
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      // The inspector has a web view of its own only while it exists, so null here means it is not
      // open.
      if (webkit_web_inspector_get_web_view(inspector)) {
        webkit_web_inspector_close(inspector);
      } else {
        webkit_web_inspector_show(inspector);
      }
    });
  }
};

}  // namespace

// Call this on the thread that runs the GTK main loop: the calling thread's id is recorded as the
// main thread's. The GTK host is handed out only inside the wrapper, with post_to_main as its way
// onto the loop.
std::shared_ptr<bridge::BridgeHost> make_bridge_host() {
  // A call the loop does not take up within a few seconds (e.g. while the program ends) is withdrawn.
  return bridge::make_main_thread_host(std::make_shared<GtkBridgeHost>(),
                                       {post_to_main, std::this_thread::get_id(), std::chrono::seconds(5)});
}

}  // namespace ferroway::platform::gtk
