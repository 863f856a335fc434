#include "app/gtk/download_saver.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include "app/messages.h"

namespace tessera {
namespace {

gboolean choose_destination(WebKitDownload* download, gchar* suggested_name, gpointer view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      messages::kSaveDialogTitle, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      GTK_FILE_CHOOSER_ACTION_SAVE, messages::kSaveDialogAccept, messages::kSaveDialogCancel);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  gtk_file_chooser_set_current_folder(files, documents != nullptr ? documents : g_get_home_dir());
  gtk_file_chooser_set_current_name(files, suggested_name != nullptr ? suggested_name : "download");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    gchar* destination = gtk_file_chooser_get_uri(files);
    // The dialog has already asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination);
    g_free(destination);
  } else {
    webkit_download_cancel(download);
  }
  g_object_unref(chooser);
  return TRUE;
}

// A saved file is a backup of the vault: readable by its owner only, whatever
// the umask. WebKit creates the file in its network process, so its mode is
// set once the file exists, before any data arrives, and again once finished
// in case the finished file is a fresh one moved into place.
void make_private(WebKitDownload* download) {
  const gchar* destination = webkit_download_get_destination(download);
  if (destination == nullptr) return;
  gchar* path = g_filename_from_uri(destination, nullptr, nullptr);
  if (path == nullptr) return;
  if (g_chmod(path, 0600) != 0) g_printerr("tessera: %s%s\n", messages::kWarnDownloadNotPrivate, path);
  g_free(path);
}

void on_created_destination(WebKitDownload* download, gchar*, gpointer) { make_private(download); }
void on_finished(WebKitDownload* download, gpointer) { make_private(download); }

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer view) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(choose_destination), view);
  g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void ask_where_downloads_go(WebKitWebContext* context, WebKitWebView* view) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download), view);
}

}  // namespace tessera
