#pragma once

// What the hot-key and deep-link tests do to the desktop: another X client that takes the keyboard
// focus, keys typed through the X server (xdotool), and which top-level window has the focus now.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include "integration/shell/harness.h"

namespace ferroway::testing {

// A plain X window of the test's own, standing for "another program".
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  ~OtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  Window window() const { return window_; }

  // Takes the keyboard focus, as a click into another program would.
  void take_focus() {
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // The top-level window (a child of the root) that holds the focus, or 0.
  Window focused_top_level() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    const Window root = DefaultRootWindow(display_);
    while (focus && focus != PointerRoot && focus != root) {
      Window root_return = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, focus, &root_return, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root) return focus;
      focus = parent;
    }
    return 0;
  }
  // Presses of the key typing keysym that reached this client: what "another program" would have seen.
  int key_presses_seen(KeySym keysym) {
    XSync(display_, False);
    const KeyCode key = XKeysymToKeycode(display_, keysym);
    int presses = 0;
    XEvent event;
    while (XCheckWindowEvent(display_, window_, KeyPressMask | KeyReleaseMask, &event)) {
      presses += event.type == KeyPress && event.xkey.keycode == key;
    }
    return presses;
  }

 private:
  Display* display_;
  Window window_ = 0;
};

// Types through the X server, as the keyboard would: xdotool ARGS (for example "key ctrl+k").
inline bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args).c_str()) == 0;
}

// The stand-in's reports of the command palette event.
inline int palette_events(const StandIn& server) {
  int n = 0;
  for (const auto& r : server.reports()) {
    n += r.value("page", "") == "app" && r.value("event", "") == "balvek:command-palette";
  }
  return n;
}

}  // namespace ferroway::testing
