#include "app/gtk/secret_clipboard.h"

namespace tessera {
namespace {

enum TargetKind : guint { kText = 1, kHint = 2 };

GtkClipboard* desktop_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

SecretClipboard::SecretClipboard(std::chrono::seconds lifetime)
    : lifetime_(lifetime.count() < 1 ? std::chrono::seconds(1) : lifetime) {}

SecretClipboard::~SecretClipboard() { clear(); }

bool SecretClipboard::copy(std::string_view text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kText);
  gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordManagerHint), 0, kHint);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  // Taking the clipboard while we hold it already calls forget() for the
  // earlier text first, so the new text is kept only afterwards.
  const bool taken = gtk_clipboard_set_with_data(desktop_clipboard(), targets, static_cast<guint>(count), provide,
                                                 forget, this) != FALSE;
  gtk_target_table_free(targets, count);
  if (!taken) return false;
  text_ = SecretString(text);
  owned_ = true;
  cancel_timer();
  timer_ = g_timeout_add_seconds(static_cast<guint>(lifetime_.count()), expire, this);
  return true;
}

void SecretClipboard::clear() {
  cancel_timer();
  // Clearing hands the selection back only while it is still ours; forget()
  // then runs and wipes the text.
  if (owned_) gtk_clipboard_clear(desktop_clipboard());
  owned_ = false;
  text_ = SecretString();
}

void SecretClipboard::provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer self) {
  const auto& clipboard = *static_cast<SecretClipboard*>(self);
  if (info == kHint) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string(kPasswordManagerHint), 8,
                           reinterpret_cast<const guchar*>(kPasswordManagerHintValue.data()),
                           static_cast<gint>(kPasswordManagerHintValue.size()));
    return;
  }
  const std::string_view text = clipboard.text_.view();
  gtk_selection_data_set_text(selection, text.data(), static_cast<gint>(text.size()));
}

void SecretClipboard::forget(GtkClipboard*, gpointer self) {
  // Another program took the clipboard, or we cleared it: our copy goes.
  auto& clipboard = *static_cast<SecretClipboard*>(self);
  clipboard.owned_ = false;
  clipboard.cancel_timer();
  clipboard.text_ = SecretString();
}

gboolean SecretClipboard::expire(gpointer self) {
  auto& clipboard = *static_cast<SecretClipboard*>(self);
  clipboard.timer_ = 0;
  clipboard.clear();
  return G_SOURCE_REMOVE;
}

void SecretClipboard::cancel_timer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace tessera
