// The local asset scheme: WebKit hands requests over on the main thread; the answer is built on a
// worker and the request is finished back on the main thread.
//
// Any page may fire requests at the scheme, so each web view has a few on the shared worker pool
// at a time and the rest wait in a queue of its own; the queue is dropped when the view starts
// another navigation. Every request is finished exactly once: with its answer, or with an error when
// it is dropped or the backend ends first.
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <strings.h>

#include <deque>
#include <map>
#include <memory>

#include "platform/gtk/gtk_backend.h"

namespace ferroway::platform::gtk {

namespace {

// Requests of one web view on the worker pool at once: enough to load a page's assets in parallel
// on two workers, few enough that a flood from one page leaves the pool to everyone else.
constexpr int kInFlightPerView = 4;

struct Waiting {
  WebKitURISchemeRequest* request;  // held
  framework::SchemeRequest asked;
};

struct ViewRequests {
  std::deque<Waiting> waiting;
  int in_flight = 0;
};

// Main thread only, except that workers hold it to post their answers back.
struct SchemeState {
  GtkBackend* backend;
  framework::SchemeHandler handler;
  std::map<WebKitWebView*, ViewRequests> views;
  std::map<WebKitURISchemeRequest*, WebKitWebView*> running;  // on a worker; each held
  bool closed = false;  // the backend is ending: nothing more is started or answered
};

void finish(WebKitURISchemeRequest* request, framework::SchemeResponse& answer) {
  // The body moves into the stream: a large asset is not copied again.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Finishes and lets go of a request that will get no answer.
void finish_unanswered(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
  g_object_unref(request);
}

void drop_waiting(ViewRequests& view, const char* why) {
  for (auto& w : view.waiting) finish_unanswered(w.request, why);
  view.waiting.clear();
}

void post_to_main(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void start_waiting(const std::shared_ptr<SchemeState>& state, WebKitWebView* view);

void answered(const std::shared_ptr<SchemeState>& state, WebKitURISchemeRequest* request,
              framework::SchemeResponse& answer) {
  const auto it = state->running.find(request);
  if (it == state->running.end()) return;  // already finished when the backend ended
  WebKitWebView* view = it->second;
  state->running.erase(it);
  finish(request, answer);
  g_object_unref(request);
  const auto entry = state->views.find(view);
  if (entry == state->views.end()) return;  // the view is gone
  entry->second.in_flight--;
  start_waiting(state, view);
}

void start_waiting(const std::shared_ptr<SchemeState>& state, WebKitWebView* view) {
  auto& requests = state->views.at(view);
  while (!state->closed && requests.in_flight < kInFlightPerView && !requests.waiting.empty()) {
    Waiting next = std::move(requests.waiting.front());
    requests.waiting.pop_front();
    requests.in_flight++;
    state->running[next.request] = view;
    // A task the pool never runs (it is stopping) leaves the request running; the backend's end
    // finishes it.
    state->backend->spawn([state, request = next.request, asked = std::move(next.asked)] {
      auto answer = std::make_shared<framework::SchemeResponse>(state->handler(asked));
      post_to_main([state, request, answer] { answered(state, request, *answer); });
    });
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Once another load starts the page that asked is on its way out, and once that load commits it is
  // gone: what it still waits for is not wanted. (The new document's own first request is answered
  // by the time it commits; its other requests come after.)
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
  auto& state = *static_cast<std::shared_ptr<SchemeState>*>(data);
  const auto it = state->views.find(view);
  if (it != state->views.end()) drop_waiting(it->second, "the web view has moved on");
}

struct ViewGone {
  std::shared_ptr<SchemeState> state;
  WebKitWebView* view;
};

void on_view_destroyed(gpointer data, GObject*) {
  auto* gone = static_cast<ViewGone*>(data);
  const auto it = gone->state->views.find(gone->view);
  if (it != gone->state->views.end()) {
    drop_waiting(it->second, "the web view is gone");
    gone->state->views.erase(it);
  }
  delete gone;
}

// The registration WebKit holds; the state outlives it while workers still have answers to post.
struct SchemeRegistration {
  std::shared_ptr<SchemeState> state;
};

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& state = static_cast<SchemeRegistration*>(data)->state;
  // Null for a request no web view made; such requests share one queue.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (state->closed) {
    finish_unanswered(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), "the shell is ending");
    return;
  }
  framework::SchemeRequest asked;
  asked.url = webkit_uri_scheme_request_get_uri(request);
  asked.window_label = state->backend->label_of(view);
  if (const auto* window = state->backend->window_state(asked.window_label))
    asked.window_start_url = window->start_url;

  auto [entry, first] = state->views.try_emplace(view);
  if (first && view) {
    // Both callbacks hold the state, however long the view outlives the context.
    g_signal_connect_data(
        view, "load-changed", G_CALLBACK(on_load_changed), new std::shared_ptr<SchemeState>(state),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<SchemeState>*>(data); },
        GConnectFlags{});
    g_object_weak_ref(G_OBJECT(view), on_view_destroyed, new ViewGone{state, view});
  }
  g_object_ref(request);
  entry->second.waiting.push_back({request, std::move(asked)});
  start_waiting(state, view);
}

}  // namespace

void GtkBackend::register_local_scheme(const std::string& scheme, framework::SchemeHandler handler) {
  auto state = std::make_shared<SchemeState>();
  state->backend = this;
  state->handler = std::move(handler);
  // When the backend ends, every request still open is finished: none is left hanging on a loop
  // that no longer turns.
  finish_scheme_requests_ = [state] {
    state->closed = true;
    for (auto& [view, requests] : state->views) drop_waiting(requests, "the shell is ending");
    for (auto& [request, view] : state->running) finish_unanswered(request, "the shell is ending");
    state->running.clear();
  };
  webkit_web_context_register_uri_scheme(
      context_, scheme.c_str(), on_request, new SchemeRegistration{std::move(state)},
      [](gpointer data) { delete static_cast<SchemeRegistration*>(data); });
  // Secure, so https pages may fetch from it; CORS-enabled, so the answer's
  // Access-Control-Allow-Origin decides who reads it.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ferroway::platform::gtk
