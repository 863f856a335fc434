#include "app/window_activation.h"

namespace tessera {

std::vector<std::string> bring_forward(WindowControls& window) {
  std::vector<std::string> warnings;
  if (auto shown = window.show(); !shown) {
    warnings.push_back("[warn] メインウィンドウの表示に失敗しました: " + shown.error());
  }
  if (auto restored = window.unminimize(); !restored) {
    warnings.push_back("[warn] メインウィンドウの最小化解除に失敗しました: " + restored.error());
  }
  if (auto focused = window.focus(); !focused) {
    warnings.push_back("[warn] メインウィンドウのフォーカス設定に失敗しました: " + focused.error());
  }
  return warnings;
}

void toggle_from_tray(WindowControls& window) {
  const auto visible = window.is_visible();
  if (!visible) return;
  if (*visible) {
    (void)window.hide();
  } else {
    (void)bring_forward(window);
  }
}

}  // namespace tessera
