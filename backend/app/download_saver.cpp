/*
 * Asks the user where each download of a web context should be saved. Every started download gets
 * a handler that runs a modal save dialog, then either sets the chosen destination or cancels the
 * download. The view is passed along only to find the dialog's parent window, and no reference to
 * it is taken, so it must outlive these signals.
 */
#include "app/download_saver.h"

#include <gtk/gtk.h>

#include "app/messages.h"

namespace tessera {
namespace {

gboolean choose_destination(WebKitDownload* download, gchar* suggested_name, gpointer view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view outside any window is its own toplevel, hence the type check before the cast; the
  // dialog then has no parent.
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
  // TRUE marks the signal as handled, after a cancel as well.
  return TRUE;
}

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer view) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(choose_destination), view);
}

}  // namespace

void ask_where_downloads_go(WebKitWebContext* context, WebKitWebView* view) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download), view);
}

}  // namespace tessera
