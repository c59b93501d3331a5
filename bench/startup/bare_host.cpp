// The floor this engine allows: a GTK window holding one WebKitGTK view with the engine's defaults,
// loading the URL given, trusting the PEM certificate given for "localhost". Nothing else, except
// with "sandbox": web content in the engine's sandbox, as the shell has it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool sandbox = argc == 4 && std::strcmp(argv[3], "sandbox") == 0;
  if (argc != 3 && !sandbox) {
    std::fprintf(stderr, "usage: startup_bare_host URL CERT [sandbox]\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], nullptr);
  if (certificate) webkit_web_context_allow_tls_certificate_for_host(context, certificate, "localhost");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 832);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
