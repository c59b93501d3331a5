// The floor this engine allows: a GTK window holding one WebKitGTK view with the engine's defaults,
// loading the URL given, trusting the PEM certificate given for "localhost". Nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: startup_bare_host URL CERT\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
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
