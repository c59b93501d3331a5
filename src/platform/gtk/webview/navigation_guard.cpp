#include "platform/gtk/webview/navigation_guard.h"

#include "base/url/url.h"
#include "framework/navigation_rule.h"

namespace ferroway::platform::gtk {
namespace {

constexpr const char* kGuardKey = "ferroway-navigation-guard";

struct Guard {
  std::string committed_url;  // the document shown now
  std::string shell_url;      // the load the shell started and that has not committed yet
};

Guard* guard_of(WebKitWebView* view) {
  return static_cast<Guard*>(g_object_get_data(G_OBJECT(view), kGuardKey));
}

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// The URL as the engine writes it, so the shell's own text and the engine's request compare equal.
std::string normalised(const std::string& text) {
  const auto parsed = url::parse(text);
  return parsed ? parsed->href() : text;
}

bool allowed(const Guard& guard, const std::string& target) {
  if (!guard.shell_url.empty() && normalised(target) == guard.shell_url) return true;
  return framework::is_navigation_allowed(guard.committed_url, target);
}

// The engine asks about navigation actions of every frame and cannot say which frame one is for, so
// the top-level rule is applied where it can be told apart: to the response of the main frame's main
// resource (which every location change, link and form ends in), to new windows, and to the actions
// no page needs in a frame either: redirects into the scheme (which the engine would otherwise end
// in an error page of its own) and history navigations (which a cached document may answer without
// any response).
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  Guard* guard = guard_of(view);
  if (!guard) return FALSE;
  std::string target;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      target = request_uri(webkit_response_policy_decision_get_request(response));
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const bool history =
          webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
      if (!history && !webkit_navigation_action_is_redirect(action)) return FALSE;
      target = request_uri(webkit_navigation_action_get_request(action));
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      target = request_uri(webkit_navigation_action_get_request(action));
      break;
    }
    default:
      return FALSE;
  }
  if (allowed(*guard, target)) return FALSE;  // the engine's own handling decides the rest
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  Guard* guard = guard_of(view);
  if (!guard) return;
  const char* uri = webkit_web_view_get_uri(view);
  guard->committed_url = uri ? uri : "";
  guard->shell_url.clear();
}

}  // namespace

void attach_navigation_guard(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kGuardKey, new Guard,
                         [](gpointer data) { delete static_cast<Guard*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

void load_from_shell(WebKitWebView* view, const std::string& url) {
  if (Guard* guard = guard_of(view)) guard->shell_url = normalised(url);
  webkit_web_view_load_uri(view, url.c_str());
}

}  // namespace ferroway::platform::gtk
