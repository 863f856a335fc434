#pragma once
// What the page hands the shell to keep across the end of its process: the
// root's state that holds no secret (which group was selected, which dialogs
// were open, the update on offer or dismissed, the language in force). Every
// lock discards the page and its process; the fresh page takes this back and
// starts where the old one stood, on its lock screen.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessera {

// A state bigger than this is no root state of ours.
inline constexpr std::size_t kKeptPageStateLimit = std::size_t{16} * 1024;

class KeptPageState {
 public:
  // `arguments` is the request's arguments object: {"state": {...}}. The
  // state must be a JSON object; its members are the page's business.
  Expected<void, std::string> keep(std::string_view arguments);
  // The kept object as JSON text, or "null" when nothing was kept.
  const std::string& json() const { return json_; }

 private:
  std::string json_ = "null";
};

}  // namespace tessera
