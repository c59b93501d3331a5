#include "platform/gtk/page_bridge.h"

#include <chrono>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "base/url/url.h"
#include "framework/bridge/page_call.h"
#include "framework/bridge/scripts.h"
#include "framework/bridge/texts.h"

namespace ferroway::platform::gtk {
namespace {

namespace bridge = framework::bridge;

using Sink = std::function<void(framework::PageMessage, framework::PageReply)>;

struct AttachedView {
  WebKitWebView* view = nullptr;                // not owned: the entry goes when the view does
  WebKitUserContentManager* content = nullptr;  // held, so the handler can be taken off it
  gulong message_handler = 0;
  std::string label;
  Sink sink;
  std::uint64_t document = 0;  // the token of the document shown now
  std::string committed_url;   // that document's URL when it committed
  bool showing_error = false;  // the next commit is the engine's error page, not the failed URL
};

// Main thread only.
std::map<std::string, AttachedView*, std::less<>>& registry() {
  static std::map<std::string, AttachedView*, std::less<>> views;
  return views;
}

// Main thread only: the bridge, told of every commit.
std::function<void(const bridge::PageAddress&)>& commit_listener() {
  static std::function<void(const bridge::PageAddress&)> listener;
  return listener;
}

std::uint64_t next_document() {
  static std::uint64_t counter = 0;  // main thread only; shared by all views, so never reused
  return ++counter;
}

struct Origin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(std::string_view text) {
  const auto parsed = url::parse(text);
  if (!parsed) return std::nullopt;
  return Origin{parsed->scheme, parsed->host.value_or(""), parsed->port};
}

// The URL the web view reports now, unless a navigation to another origin is under way: until it
// commits, the old document still runs and must not be taken for the new one.
std::string sender_url(const AttachedView& attached) {
  const char* now = webkit_web_view_get_uri(attached.view);
  const std::string current = now ? now : "";
  const auto current_origin = origin_of(current);
  if (current_origin && current_origin == origin_of(attached.committed_url)) return current;
  return attached.committed_url;
}

void evaluate_in_world(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      bridge::kScriptWorld, nullptr, nullptr, nullptr, nullptr);
}

void give_token(AttachedView& attached) {
  const std::string token = std::to_string(attached.document);
  evaluate_in_world(attached.view, "globalThis.__fwBridgeToken=" + token +
                                       ";if(globalThis.__fwBridgeAdopt)globalThis.__fwBridgeAdopt(" + token +
                                       ");");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* attached = static_cast<AttachedView*>(data);
  attached->document = next_document();
  const char* uri = webkit_web_view_get_uri(view);
  // The engine's error page for a failed load runs our scripts too, while the view still reports
  // the URL that failed; it is not that URL's document.
  attached->committed_url = attached->showing_error ? "about:blank" : (uri ? uri : "");
  attached->showing_error = false;
  give_token(*attached);
  if (commit_listener()) commit_listener()({attached->label, attached->label, attached->document});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, gpointer data) {
  auto* attached = static_cast<AttachedView*>(data);
  // A failure before the commit is followed by the error page's own commit, which raises the token; a
  // cancelled load (another navigation took over) and one the policy stopped (a download, a refused
  // navigation) show none, and the document that was shown stays, with its token.
  const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  const bool stopped = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (event != WEBKIT_LOAD_COMMITTED && !cancelled && !stopped) attached->showing_error = true;
  return FALSE;
}

// Settles one page call once; a call never settled is answered "undefined" by the engine, which the
// transport ignores.
class ReplyOnce {
 public:
  ReplyOnce(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplyOnce() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;

  void settle(bool ok, const std::string& json) {
    if (settled_) return;
    settled_ = true;
    const std::string answer = (ok ? "1" : "0") + json;
    GBytes* bytes = g_bytes_new(answer.data(), answer.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool settled_ = false;
};

// Room for the token and its space in front of a call.
constexpr std::size_t kTokenRoom = 24;

std::string too_large_json() {
  return nlohmann::json(bridge::texts::kMessageTooLarge).dump();
}

// The length of a JS string in UTF-16 units, read without copying the string out of the engine.
double string_length(JSCValue* value) {
  JSCContext* context = jsc_value_get_context(value);
  static constexpr const char* kKey = "ferroway-string-length";
  auto* length_of = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(context), kKey));
  if (!length_of) {
    length_of = jsc_context_evaluate(context, "(s) => s.length", -1);
    g_object_set_data_full(G_OBJECT(context), kKey, length_of, g_object_unref);
  }
  JSCValue* length = jsc_value_function_call(length_of, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  const double units = length && jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  if (length) g_object_unref(length);
  return units;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* attached = static_cast<AttachedView*>(data);
  if (!jsc_value_is_string(value)) return TRUE;
  // The transport never posts more than a call may hold; anything longer is refused before it is
  // copied out of the engine (each UTF-16 unit is at least one byte of the UTF-8 copy).
  if (string_length(value) > static_cast<double>(bridge::kMaxMessageBytes + kTokenRoom)) {
    ReplyOnce(reply, jsc_value_get_context(value)).settle(false, too_large_json());
    return TRUE;
  }
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view message(text ? text : "", size);
  if (size > bridge::kMaxMessageBytes + kTokenRoom) {
    g_bytes_unref(bytes);
    ReplyOnce(reply, jsc_value_get_context(value)).settle(false, too_large_json());
    return TRUE;
  }

  // "<token> <call>": the token says which document sent it.
  const auto space = message.find(' ');
  const bool current = space != std::string_view::npos &&
                       message.substr(0, space) == std::to_string(attached->document) &&
                       attached->document != 0;
  if (!current) {
    g_bytes_unref(bytes);
    return TRUE;  // from a replaced document: dropped unanswered
  }
  framework::PageMessage page_message;
  page_message.window_label = attached->label;
  page_message.webview_label = attached->label;
  page_message.sender_url = sender_url(*attached);
  page_message.body = std::string(message.substr(space + 1));
  page_message.document = attached->document;
  g_bytes_unref(bytes);

  auto once = std::make_shared<ReplyOnce>(reply, jsc_value_get_context(value));
  attached->sink(std::move(page_message),
                 [once](bool ok, const std::string& json) { once->settle(ok, json); });
  return TRUE;
}

void on_view_destroyed(gpointer data, GObject*) {
  auto* attached = static_cast<AttachedView*>(data);
  auto& views = registry();
  const auto it = views.find(attached->label);
  if (it != views.end() && it->second == attached) views.erase(it);
  // The content manager may outlive the view; no message may reach the freed entry.
  g_signal_handler_disconnect(attached->content, attached->message_handler);
  g_object_unref(attached->content);
  delete attached;
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                               nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void attach_page_bridge(WebKitWebView* view, const std::string& window_label, Sink sink) {
  auto* attached_view = new AttachedView;
  attached_view->view = view;
  attached_view->label = window_label;
  attached_view->sink = std::move(sink);
  registry()[window_label] = attached_view;
  g_object_weak_ref(G_OBJECT(view), on_view_destroyed, attached_view);

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  attached_view->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
  const std::string signal = std::string("script-message-with-reply-received::") + bridge::kMessageHandler;
  attached_view->message_handler =
      g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), attached_view);
  // Registered in the bridge's world only: the page's world and every frame lack the handler.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, bridge::kMessageHandler, bridge::kScriptWorld)) {
    g_warning("page bridge: the web view's content manager already has a bridge");
  }
  add_script(content, bridge::kTransportScript, bridge::kScriptWorld);
  add_script(content, bridge::kPageApiScript, nullptr);

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), attached_view);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), attached_view);
}

namespace {

// ---- the bridge host: delivery to pages and window facts, always on the main thread ----

std::thread::id& main_thread() {
  static std::thread::id id;
  return id;
}

struct Posted {
  std::function<void()> work;
};

void post_to_main(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Posted*>(data)->work();
        return G_SOURCE_REMOVE;
      },
      new Posted{std::move(work)}, [](gpointer data) { delete static_cast<Posted*>(data); });
}

// Runs fn on the main thread and waits for its answer; gives up (fallback) when the loop does not
// turn within a few seconds, e.g. while the program ends.
template <typename T>
T on_main(std::function<T()> fn, T fallback) {
  if (std::this_thread::get_id() == main_thread()) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  post_to_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return fallback;
  return answer.get();
}

void deliver_to_page(const bridge::PageAddress& page, const std::string& message) {
  const auto it = registry().find(page.webview_label);
  if (it == registry().end() || it->second->document != page.document) return;
  // The message is JSON text; as a JSON string it is also a JavaScript string literal.
  const std::string literal =
      nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  evaluate_in_world(it->second->view,
                    "globalThis.__fwBridgeDeliver(" + std::to_string(page.document) + "," + literal + ");");
}

WebKitWebView* attached_view(std::string_view label) {
  const auto it = registry().find(label);
  return it == registry().end() ? nullptr : it->second->view;
}

std::vector<std::string> attached_labels() {
  std::vector<std::string> labels;
  for (const auto& [label, view] : registry()) labels.push_back(label);
  return labels;
}

GtkWindow* window_of(std::string_view label) {
  WebKitWebView* view = attached_view(label);
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::string monitor_name(GdkDisplay* display, GdkMonitor* monitor) {
  const char* model = gdk_monitor_get_model(monitor);
  if (model && *model) return model;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return "monitor-" + std::to_string(i);
  }
  return "monitor";
}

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

std::optional<bridge::WindowState> read_window_state(const std::string& label) {
  GtkWindow* window = window_of(label);
  WebKitWebView* view = attached_view(label);
  if (!window || !view) return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  bridge::WindowState state;
  state.label = label;
  const char* title = gtk_window_get_title(window);
  state.title = title ? title : "";
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  state.focused = gtk_window_is_active(window);
  state.maximized = gtk_window_is_maximized(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  state.closable = gtk_window_get_deletable(window);
  state.maximizable = state.resizable;
  state.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  state.scale_factor = scale;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {width * scale, height * scale};
  state.outer_size = state.inner_size;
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
    gdk_window_get_frame_extents(gdk, &frame);
    state.outer_position = {frame.x * scale, frame.y * scale};
    state.outer_size = {frame.width * scale, frame.height * scale};
    GdkDisplay* display = gdk_window_get_display(gdk);
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk)) {
      state.monitor = monitor_name(display, monitor);
    }
  }
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  state.theme = dark ? "dark" : "light";
  int vx = 0;
  int vy = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &vx, &vy);
  state.webview_position = {vx * scale, vy * scale};
  state.webview_size = {gtk_widget_get_allocated_width(GTK_WIDGET(view)) * scale,
                        gtk_widget_get_allocated_height(GTK_WIDGET(view)) * scale};
  return state;
}

Result<void> with_window(const std::string& label,
                         const std::function<void(GtkWindow*, WebKitWebView*)>& fn) {
  return on_main<Result<void>>(
      [&]() -> Result<void> {
        GtkWindow* window = window_of(label);
        if (!window) return Error{"window not found"};
        fn(window, attached_view(label));
        return {};
      },
      Error{"the event loop is gone"});
}

class GtkBridgeHost final : public bridge::BridgeHost {
 public:
  void send_to_page(const bridge::PageAddress& page, std::string message) override {
    // Always queued, so messages leave in the order they were sent from any mix of threads.
    post_to_main([page, message = std::move(message)] { deliver_to_page(page, message); });
  }

  std::vector<std::string> window_labels() override {
    return on_main<std::vector<std::string>>([] { return attached_labels(); }, {});
  }

  std::optional<bridge::WindowState> window_state(const std::string& label) override {
    return on_main<std::optional<bridge::WindowState>>([&] { return read_window_state(label); },
                                                       std::nullopt);
  }

  std::vector<bridge::MonitorInfo> monitors() override {
    return on_main<std::vector<bridge::MonitorInfo>>(
        [] {
          std::vector<bridge::MonitorInfo> list;
          GdkDisplay* display = gdk_display_get_default();
          if (!display) return list;
          for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            list.push_back(monitor_info(display, gdk_display_get_monitor(display, i)));
          }
          return list;
        },
        {});
  }

  std::optional<bridge::Point> cursor_position() override {
    return on_main<std::optional<bridge::Point>>(
        []() -> std::optional<bridge::Point> {
          GdkDisplay* display = gdk_display_get_default();
          GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
          GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
          if (!pointer) return std::nullopt;
          int x = 0;
          int y = 0;
          gdk_device_get_position(pointer, nullptr, &x, &y);
          return bridge::Point{x, y};
        },
        std::nullopt);
  }

  Result<void> set_visible(const std::string& label, bool visible) override {
    return with_window(label, [visible](GtkWindow* window, WebKitWebView*) {
      if (visible) {
        gtk_widget_show(GTK_WIDGET(window));
      } else {
        gtk_widget_hide(GTK_WIDGET(window));
      }
    });
  }

  Result<void> focus(const std::string& label) override {
    return with_window(label, [](GtkWindow* window, WebKitWebView*) { gtk_window_present(window); });
  }

  Result<void> toggle_maximize(const std::string& label) override {
    return with_window(label, [](GtkWindow* window, WebKitWebView*) {
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
    });
  }

  void set_commit_listener(std::function<void(const bridge::PageAddress&)> listener) override {
    commit_listener() = std::move(listener);
  }

  Result<void> toggle_devtools(const std::string& label) override {
    return with_window(label, [](GtkWindow*, WebKitWebView* view) {
      WebKitSettings* settings = webkit_web_view_get_settings(view);
      webkit_settings_set_enable_developer_extras(settings, TRUE);
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      if (webkit_web_inspector_get_web_view(inspector)) {
        webkit_web_inspector_close(inspector);
      } else {
        webkit_web_inspector_show(inspector);
      }
    });
  }
};

}  // namespace

std::shared_ptr<bridge::BridgeHost> make_bridge_host() {
  main_thread() = std::this_thread::get_id();
  return std::make_shared<GtkBridgeHost>();
}

}  // namespace ferroway::platform::gtk
