/*
 * Wraps a GtkWindow behind the WindowControls interface. Once GTK has destroyed the window, the
 * overrides return an error, while the title, icon and minimize calls do nothing.
 */
#pragma once
// The one window, labelled "main": fixed opening and minimum size, never
// destroyed while the program runs.

#include <gtk/gtk.h>

#include <string>

#include "app/app_config.h"
#include "app/window_activation.h"

namespace tessera {

class MainWindow final : public WindowControls {
 public:
  MainWindow(GtkApplication* application, const WindowConfig& config, GtkWidget* content);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Lends the pointer without adding a reference; it is valid no longer than this object unless
  // the caller takes one.
  GtkWindow* window() const { return window_; }
  const std::string& label() const { return label_; }
  void set_title(const std::string& title);
  void set_icon(GdkPixbuf* icon);
  void minimize();

  WindowResult show() override;
  WindowResult hide() override;
  WindowResult unminimize() override;
  WindowResult focus() override;
  Expected<bool, std::string> is_visible() override;

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  WindowResult require_window() const;

  GtkWindow* window_;
  std::string label_;
  // Set by on_destroy and not reset.
  bool destroyed_ = false;
};

}  // namespace tessera
