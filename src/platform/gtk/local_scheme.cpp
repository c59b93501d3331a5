// The local asset scheme: WebKit hands requests over on the main thread; the answer is built on a
// worker and the request is finished back on the main thread.
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <strings.h>

#include "platform/gtk/gtk_backend.h"

namespace ferroway::platform::gtk {

namespace {

struct SchemeRegistration {
  GtkBackend* backend;
  framework::SchemeHandler handler;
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

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* registration = static_cast<SchemeRegistration*>(data);
  GtkBackend* backend = registration->backend;
  framework::SchemeRequest asked;
  asked.url = webkit_uri_scheme_request_get_uri(request);
  asked.window_label = backend->label_of(webkit_uri_scheme_request_get_web_view(request));
  if (const auto* state = backend->window_state(asked.window_label))
    asked.window_start_url = state->start_url;

  g_object_ref(request);
  backend->spawn([backend, request, asked = std::move(asked), handler = registration->handler] {
    auto answer = std::make_shared<framework::SchemeResponse>(handler(asked));
    backend->post([request, answer] {
      finish(request, *answer);
      g_object_unref(request);
    });
  });
}

}  // namespace

void GtkBackend::register_local_scheme(const std::string& scheme, framework::SchemeHandler handler) {
  webkit_web_context_register_uri_scheme(
      context_, scheme.c_str(), on_request, new SchemeRegistration{this, std::move(handler)},
      [](gpointer data) { delete static_cast<SchemeRegistration*>(data); });
  // Secure, so https pages may fetch from it; CORS-enabled, so the answer's
  // Access-Control-Allow-Origin decides who reads it.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace ferroway::platform::gtk
