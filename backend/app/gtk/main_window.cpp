/*
 * Builds the GTK window and carries out the operations on it. The constructor fits the configured
 * size to the monitor's work area and takes a reference that lasts until the destructor. The
 * "destroy" signal sets destroyed_, which the operations test before they touch the window.
 * Showing has to come before focusing, since focus refuses a hidden window.
 */
#include "app/gtk/main_window.h"

#include <gdk/gdkx.h>

namespace tessera {

namespace {

// The work area of the monitor the window will open on (the primary one, else
// the first), or 0 x 0 when there is no monitor to ask.
GdkRectangle work_area() {
  // Zero-initialised, so both early exits and a missing monitor yield 0 x 0.
  GdkRectangle area{};
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace

MainWindow::MainWindow(GtkApplication* application, const WindowConfig& configured, GtkWidget* content)
    : window_(GTK_WINDOW(gtk_application_window_new(application))), label_(configured.label) {
  const GdkRectangle area = work_area();
  const WindowConfig config = fitted_to_work_area(configured, area.width, area.height);
  // A new window starts with a floating reference, which this call turns into one held here or
  // adds to if GTK has already sunk it. Either way window_ remains a valid object after GTK
  // destroys the widget, until the destructor's unref.
  g_object_ref_sink(window_);
  gtk_widget_set_name(GTK_WIDGET(window_), label_.c_str());
  gtk_window_set_title(window_, config.initial_title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_decorated(window_, TRUE);
  gtk_container_add(GTK_CONTAINER(window_), content);
  gtk_widget_show(content);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

MainWindow::~MainWindow() {
  // Disconnecting first keeps the destroy below from calling on_destroy on an object that is
  // already being torn down.
  g_signal_handlers_disconnect_by_data(window_, this);
  // A window that GTK has already destroyed is only unreferenced.
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) { static_cast<MainWindow*>(self)->destroyed_ = true; }

// Turns the destroyed state into an error the caller can return as it is; the setters and minimize
// skip their work silently instead.
WindowResult MainWindow::require_window() const {
  if (destroyed_) return unexpected(std::string("the window has been destroyed"));
  return {};
}

void MainWindow::set_title(const std::string& title) {
  if (!destroyed_) gtk_window_set_title(window_, title.c_str());
}

void MainWindow::set_icon(GdkPixbuf* icon) {
  if (!destroyed_) gtk_window_set_icon(window_, icon);
}

void MainWindow::minimize() {
  if (!destroyed_) gtk_window_iconify(window_);
}

WindowResult MainWindow::show() {
  if (auto present = require_window(); !present) return present;
  gtk_widget_show(GTK_WIDGET(window_));
  // Checks the widget's own visible flag, so success does not prove that the window is mapped or
  // unobscured on screen.
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return unexpected(std::string("the window stayed hidden"));
  return {};
}

WindowResult MainWindow::hide() {
  if (auto present = require_window(); !present) return present;
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

WindowResult MainWindow::unminimize() {
  if (auto present = require_window(); !present) return present;
  gtk_window_deiconify(window_);
  return {};
}

WindowResult MainWindow::focus() {
  if (auto present = require_window(); !present) return present;
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) {
    return unexpected(std::string("a hidden window cannot take the focus"));
  }
  // Raising with the current server time passes the window manager's
  // focus-stealing guard, as a launch by the user should.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  // Only an X11 surface can be asked for the server time; without a surface, or on another
  // backend, GDK_CURRENT_TIME stands in.
  const guint32 now =
      surface != nullptr && GDK_IS_X11_WINDOW(surface) ? gdk_x11_get_server_time(surface) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, now);
  return {};
}

Expected<bool, std::string> MainWindow::is_visible() {
  if (destroyed_) return unexpected(std::string("the window has been destroyed"));
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}

}  // namespace tessera
