#pragma once

// Brings a window's page back by itself. A web process that crashes (or outgrows its memory limit) is
// replaced and the page loaded again, unless it crashed just before too: then the shell's own page
// says so and offers to load it again. A load that fails for want of a network, a server or a trusted
// certificate shows the shell's own page with a way to try again, and is tried again when the desktop
// reports the network back or after a growing pause, until a load succeeds or another one starts.
//
// The shell's pages are plain documents of no origin of the shell's (about:blank): the page bridge
// grants them nothing. A retry is an ordinary load of the URL that failed.

#include <webkit2/webkit2.h>

namespace ferroway::platform::gtk {

// Main thread, after the page bridge is attached (its view of a failed load comes first) and before
// the view's first load.
void attach_page_recovery(WebKitWebView* view);

}  // namespace ferroway::platform::gtk
