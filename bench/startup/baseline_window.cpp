// The smallest GTK window with a web view showing the application's page: the yardstick that the
// application's start-up is measured against. Not shipped.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app_page.h"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    std::string page = kestrel::app::build_page("ko");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "startup baseline");
    gtk_window_set_default_size(GTK_WINDOW(window), 970, 650);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
