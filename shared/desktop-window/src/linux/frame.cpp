#include "linux/frame.h"

#include "placement.h"
#include "zoom.h"

#include <algorithm>
#include <string>

namespace kestrel::frame {

namespace {

DesktopWindow::State& state_of(gpointer data) { return *static_cast<DesktopWindow::State*>(data); }

GdkPixbuf* decode_image(const std::vector<std::uint8_t>& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* image = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        image = gdk_pixbuf_loader_get_pixbuf(loader);
        if (image) g_object_ref(image);
    }
    g_object_unref(loader);
    return image;
}

void set_icons(DesktopWindow::State& state, const WindowConfig& config) {
    GList* list = nullptr;
    for (const auto& bytes : config.icon_images) {
        if (GdkPixbuf* image = decode_image(bytes)) {
            state.icons.push_back(image);
            list = g_list_append(list, image);
        }
    }
    // An icon list that cannot be made leaves the window with the default icon.
    if (list) gtk_window_set_icon_list(GTK_WINDOW(state.window), list);
    g_list_free(list);
}

Rect work_area_under_pointer(GtkWidget* window) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkMonitor* monitor = nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) {
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {0, 0, 0, 0};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

// On Wayland the pointer's position is not known before a window is shown (it reads 0,0), there is
// no primary monitor, and the compositor places windows itself.
bool on_wayland(GtkWidget* window) {
    return g_str_has_prefix(G_OBJECT_TYPE_NAME(gtk_widget_get_display(window)), "GdkWayland");
}

// Once shown, the window keeps within the work area of its monitor. Only with one monitor: with
// several, the one the compositor puts the window on is not known when the window is mapped
// (GDK would answer with the first), so the size is left as it is. Only the first time;
// afterwards the size is the user's.
gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), nullptr);
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor = gdk_display_get_n_monitors(display) == 1 ? gdk_display_get_monitor(display, 0) : nullptr;
    if (!monitor) return FALSE;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The size is the client area's; the title bar that the window draws itself is on top of it.
    // Beyond the client area the window's allocation holds that title bar and its shadow, whose
    // extents add up to the same across as down.
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    int title_bar = 0;
    if (child) {
        const int across = gtk_widget_get_allocated_width(widget) - gtk_widget_get_allocated_width(child);
        const int down = gtk_widget_get_allocated_height(widget) - gtk_widget_get_allocated_height(child);
        title_bar = std::max(0, down - across);
    }
    const Rect placed = place_window(width, height, {area.x, area.y, area.width, area.height - title_bar});
    if (placed.width > 0 && placed.height > 0 && (placed.width != width || placed.height != height)) {
        gtk_window_resize(GTK_WINDOW(widget), placed.width, placed.height);
    }
    return FALSE;
}

void place(DesktopWindow::State& state, const WindowConfig& config) {
    GtkWindow* window = GTK_WINDOW(state.window);
    if (on_wayland(state.window)) {
        gtk_window_set_default_size(window, config.client_width, config.client_height);
        g_signal_connect(state.window, "map-event", G_CALLBACK(on_first_map), nullptr);
        return;
    }
    const Rect work = work_area_under_pointer(state.window);
    if (work.width <= 0 || work.height <= 0) {
        // No monitor to measure (a headless display server): the size alone.
        gtk_window_set_default_size(window, config.client_width, config.client_height);
        return;
    }
    // The window manager's frame is not known before the window is shown; the client size
    // stands for the window's size.
    const Rect placed = place_window(config.client_width, config.client_height, work);
    gtk_window_set_default_size(window, placed.width, placed.height);
    gtk_window_move(window, placed.x, placed.y);
}

// The theme's grey would show for the moment between the window's first frame and the page's
// first paint; the page's own background shows instead.
void set_background(GtkWidget* window, const std::string& colour) {
    GdkRGBA parsed;
    if (colour.empty() || !gdk_rgba_parse(&parsed, colour.c_str())) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gchar* shown = gdk_rgba_to_string(&parsed);
    const std::string css = std::string("window.kestrel-page { background-color: ") + shown + "; }";
    g_free(shown);
    if (gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr)) {
        GtkStyleContext* style = gtk_widget_get_style_context(window);
        gtk_style_context_add_class(style, "kestrel-page");
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_object_unref(provider);
}

void zoom(DesktopWindow::State& state, ZoomStep step) {
    if (!state.view) return;
    webkit_web_view_set_zoom_level(state.view, next_zoom_level(webkit_web_view_get_zoom_level(state.view), step));
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    request_close(state_of(data));
    return TRUE;  // destroyed only when the loop has ended
}

// Another program may destroy the window under us (as xdotool windowclose or a crashing window
// manager can); GTK then destroys the widgets, and the window is gone as if closed.
void on_destroyed(GtkWidget*, gpointer data) {
    DesktopWindow::State& state = state_of(data);
    state.window = nullptr;
    state.view = nullptr;
    request_close(state);
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    const guint modifiers =
        static_cast<guint>(event->state) & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    if ((modifiers & ~static_cast<guint>(GDK_SHIFT_MASK)) != GDK_CONTROL_MASK) return FALSE;
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            zoom(state_of(data), ZoomStep::In);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            zoom(state_of(data), ZoomStep::Out);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            zoom(state_of(data), ZoomStep::Reset);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    const guint modifiers =
        static_cast<guint>(event->state) & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    if (modifiers != GDK_CONTROL_MASK) return FALSE;
    DesktopWindow::State& state = state_of(data);
    switch (event->direction) {
        case GDK_SCROLL_UP:
            zoom(state, ZoomStep::In);
            break;
        case GDK_SCROLL_DOWN:
            zoom(state, ZoomStep::Out);
            break;
        case GDK_SCROLL_SMOOTH:
            state.zoom_scroll += event->delta_y;
            while (state.zoom_scroll <= -1.0) {
                zoom(state, ZoomStep::In);
                state.zoom_scroll += 1.0;
            }
            while (state.zoom_scroll >= 1.0) {
                zoom(state, ZoomStep::Out);
                state.zoom_scroll -= 1.0;
            }
            break;
        default:
            break;
    }
    return TRUE;  // Ctrl + wheel zooms; it does not scroll the page
}

}  // namespace

void create_main_window(DesktopWindow::State& state, const WindowConfig& config) {
    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(state.window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_role(window, "main");
    set_background(state.window, config.background);
    set_icons(state, config);
    place(state, config);
    g_signal_connect(state.window, "delete-event", G_CALLBACK(on_delete), &state);
    g_signal_connect(state.window, "key-press-event", G_CALLBACK(on_key_press), &state);
    g_signal_connect(state.window, "destroy", G_CALLBACK(on_destroyed), &state);
}

void attach_view(DesktopWindow::State& state, const WindowConfig& config) {
    GtkWidget* view = GTK_WIDGET(state.view);
    // The view's request is the window's minimum client size.
    gtk_widget_set_size_request(view, config.min_client_width, config.min_client_height);
    GdkRGBA background;
    if (!config.background.empty() && gdk_rgba_parse(&background, config.background.c_str())) {
        webkit_web_view_set_background_color(state.view, &background);
    }
    gtk_container_add(GTK_CONTAINER(state.window), view);
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), &state);
}

void detach(DesktopWindow::State& state) {
    if (state.view) g_signal_handlers_disconnect_by_data(state.view, &state);
    if (state.window) g_signal_handlers_disconnect_by_data(state.window, &state);
}

}  // namespace kestrel::frame
