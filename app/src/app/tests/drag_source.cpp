// Test helper: a small window that offers the files named on its command line as a drag
// (text/uri-list), so a test can drop them on the application the way a file manager does.
//   kestrel-test-drag-source PATH...
// It prints "accepted" once the window under the pointer has answered that it takes the drop:
// released before that answer, a drag is cancelled, so a test waits for the line first.
#include <gtk/gtk.h>

#include <cstdio>
#include <vector>

namespace {

GdkDragContext* drag = nullptr;  // weak: cleared when the drag ends

gboolean report_acceptance(gpointer) {
    if (!drag) return G_SOURCE_REMOVE;
    if (!gdk_drag_context_get_dest_window(drag) || gdk_drag_context_get_selected_action(drag) == 0) {
        return G_SOURCE_CONTINUE;
    }
    std::puts("accepted");
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    static std::vector<gchar*> uris;
    for (int i = 1; i < argc; ++i) uris.push_back(g_filename_to_uri(argv[i], nullptr, nullptr));
    uris.push_back(nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);

    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
                         gtk_selection_data_set_uris(data, uris.data());
                     }),
                     nullptr);
    g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer) {
                         if (drag) g_object_remove_weak_pointer(G_OBJECT(drag), reinterpret_cast<gpointer*>(&drag));
                         drag = context;
                         g_object_add_weak_pointer(G_OBJECT(drag), reinterpret_cast<gpointer*>(&drag));
                         g_timeout_add(20, report_acceptance, nullptr);
                     }),
                     nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
