#include "framework/window_handle.h"

#include "framework/app.h"

namespace ferroway::framework {

void WindowHandle::navigate(std::string url) const {
  app_->on_main_thread(
      [app = app_, label = label_, url = std::move(url)] { (void)app->backend().navigate(label, url); });
}

void WindowHandle::show() const {
  app_->on_main_thread([app = app_, label = label_] { (void)app->backend().show(label); });
}

void WindowHandle::unminimize() const {
  app_->on_main_thread([app = app_, label = label_] { (void)app->backend().unminimize(label); });
}

void WindowHandle::focus() const {
  app_->on_main_thread([app = app_, label = label_] { (void)app->backend().focus(label); });
}

void WindowHandle::evaluate_script(std::string script) const {
  app_->on_main_thread([app = app_, label = label_, script = std::move(script)] {
    (void)app->backend().evaluate_script(label, script);
  });
}

void WindowHandle::after_load(std::function<void()> work) const {
  app_->on_main_thread(
      [app = app_, label = label_, work = std::move(work)] { app->backend().after_load(label, work); });
}

}  // namespace ferroway::framework
