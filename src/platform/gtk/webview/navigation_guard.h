#pragma once

// Holds a web view to the navigation rule (framework/navigation_rule.h): a top-level navigation into
// the local asset scheme that the page made, a redirect included, is refused unless the document
// shown is already of the local origin. Loads the shell starts go through load_from_shell.

#include <webkit2/webkit2.h>

#include <string>

namespace ferroway::platform::gtk {

// Main thread, before the view's first load.
void attach_navigation_guard(WebKitWebView* view);

// Main thread: loads url in view as the shell's own navigation, which the guard lets through.
void load_from_shell(WebKitWebView* view, const std::string& url);

}  // namespace ferroway::platform::gtk
