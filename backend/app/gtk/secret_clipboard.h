#pragma once
// A copied cell on the desktop's clipboard: offered as text together with the
// password-manager hint, so clipboard histories and managers leave it out,
// and taken back after a while, on lock and on quit, unless something else
// has replaced it by then.

#include <gtk/gtk.h>

#include <chrono>
#include <string_view>

#include "app/bridge_handler.h"
#include "core/secret.h"

namespace tessera {

// The target that tells clipboard managers not to keep an entry, and its value.
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
inline constexpr std::string_view kPasswordManagerHintValue = "secret";

class SecretClipboard final : public SecretCopier {
 public:
  explicit SecretClipboard(std::chrono::seconds lifetime = kSecretClipboardLifetime);
  ~SecretClipboard();
  SecretClipboard(const SecretClipboard&) = delete;
  SecretClipboard& operator=(const SecretClipboard&) = delete;

  // Fails only when the window system refuses the clipboard to us.
  bool copy(std::string_view text) override;
  // Takes the text back if the clipboard still holds ours; forgets it anyway.
  void clear() override;

 private:
  static void provide(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer self);
  static void forget(GtkClipboard*, gpointer self);
  static gboolean expire(gpointer self);
  void cancel_timer();

  std::chrono::seconds lifetime_;
  SecretString text_;
  bool owned_ = false;
  guint timer_ = 0;
};

}  // namespace tessera
