#pragma once

// A real window manager on the test's own display: mutter in X11 mode, with its log kept, and the
// desktop as a pager or dock sees it through the window manager's root properties (the managed
// clients, the active one, a window's class and process) and the start-up notification messages
// launchers and programs broadcast on the root window.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>
#include <vector>

#include "integration/shell/harness.h"

namespace ferroway::testing {

// mutter --x11 on $DISPLAY, for as long as this lives.
class Mutter {
 public:
  Mutter()
      : child_({"/usr/bin/mutter", "--x11", "--replace", "--sm-disable"}, {{"GSETTINGS_BACKEND", "memory"}},
               dir_.path / "mutter.out", dir_.path / "mutter.log") {}
  ~Mutter() { child_.terminate(); }
  fs::path log_path() const { return dir_.path / "mutter.log"; }
  std::string log() const {
    return read_file(dir_.path / "mutter.log") + read_file(dir_.path / "mutter.out");
  }
  bool running() { return !child_.status().has_value(); }

 private:
  TempDir dir_;
  Child child_;
};

// Whether the window manager's log says that window asked to be activated without a time.
inline bool complained_of_no_time(const std::string& log, Window window) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", window);
  return log.find("timestamp of 0 for " + std::string(id) + "\n") != std::string::npos;
}

struct WindowClass {
  std::string instance;
  std::string klass;
};

class WmView {
 public:
  WmView() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    // A client can go away between reading the list and asking about it: that read fails, no more.
    XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    root_ = DefaultRootWindow(display_);
    // Start-up notification messages are sent to the root window with this mask.
    XSelectInput(display_, root_, PropertyChangeMask);
    stamp_ = XCreateSimpleWindow(display_, root_, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, stamp_, PropertyChangeMask);
  }
  ~WmView() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  // A window manager has announced itself (its check window and the client list are there).
  bool managed() { return window_property(root_, "_NET_SUPPORTING_WM_CHECK").has_value(); }

  std::vector<Window> clients() { return windows_property(root_, "_NET_CLIENT_LIST"); }
  Window active() { return window_property(root_, "_NET_ACTIVE_WINDOW").value_or(0); }

  // The managed client of process pid with a real size (the main window), if any.
  std::optional<Window> client_of(pid_t pid) {
    for (const Window w : clients()) {
      if (pid_of(w) != pid) continue;
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, w, &attributes) && attributes.width >= 100) return w;
    }
    return std::nullopt;
  }
  // Every managed client of process pid, whatever its size.
  int clients_of(pid_t pid) {
    int n = 0;
    for (const Window w : clients()) n += pid_of(w) == pid;
    return n;
  }

  std::optional<WindowClass> window_class(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(display_, w, &hint)) return std::nullopt;
    WindowClass found{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return found;
  }

  std::string text_property(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data && format == 8) {
      text.assign(reinterpret_cast<char*>(data), items);
    }
    if (data) XFree(data);
    return text;
  }

  // The X server's time now, as a launcher stamps a start-up id when the user clicks.
  Time server_time() {
    XChangeProperty(display_, stamp_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display_, stamp_, PropertyChangeMask, &event);
    return event.xproperty.time;
  }

  // Start-up notification messages seen on the root window so far ("new: ID=..." , "remove: ID=...").
  std::vector<std::string> startup_messages() {
    const Atom begin = XInternAtom(display_, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(display_, "_NET_STARTUP_INFO", False);
    XSync(display_, False);
    XEvent event;
    while (XCheckTypedEvent(display_, ClientMessage, &event)) {
      if (event.xclient.message_type != begin && event.xclient.message_type != more) continue;
      if (event.xclient.message_type == begin) partial_.clear();
      const char* bytes = event.xclient.data.b;
      bool ended = false;
      for (int i = 0; i < 20; ++i) {
        if (bytes[i] == '\0') {
          ended = true;
          break;
        }
        partial_.push_back(bytes[i]);
      }
      if (ended) messages_.push_back(std::exchange(partial_, {}));
    }
    return messages_;
  }

 private:
  pid_t pid_of(Window w) {
    const auto pid = cardinal_property(w, "_NET_WM_PID");
    return pid ? static_cast<pid_t>(*pid) : -1;
  }
  std::optional<unsigned long> cardinal_property(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success &&
        data && items == 1 && format == 32) {
      value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
  }
  std::optional<Window> window_property(Window w, const char* name) {
    const auto value = cardinal_property(w, name);
    if (!value || !*value) return std::nullopt;
    return static_cast<Window>(*value);
  }
  std::vector<Window> windows_property(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> list;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &items, &after, &data) == Success &&
        data && format == 32) {
      const auto* ids = reinterpret_cast<unsigned long*>(data);
      list.assign(ids, ids + items);
    }
    if (data) XFree(data);
    return list;
  }

  Display* display_;
  Window root_ = 0;
  Window stamp_ = 0;
  std::string partial_;
  std::vector<std::string> messages_;
};

// Another program's window, managed by the window manager and activated the way a click on it is.
class ManagedClient {
 public:
  ManagedClient() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, 0, 0);
    XStoreName(display_, window_, "other program");
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  ~ManagedClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  Window window() const { return window_; }
  // What a pager or a click does: asks the window manager to activate this window.
  bool activate() {
    return std::system(
               ("xdotool windowactivate --sync " + std::to_string(window_) + " >/dev/null 2>&1").c_str()) ==
           0;
  }

 private:
  Display* display_;
  Window window_ = 0;
};

}  // namespace ferroway::testing
