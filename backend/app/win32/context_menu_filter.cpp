#include "app/win32/context_menu_filter.h"

#include <array>
#include <string_view>

namespace tessera::win32 {

bool is_kept_menu_item(const std::wstring& name, bool developer_tools) {
  // The runtime names items by their English label in lower camel case.
  constexpr std::array<std::wstring_view, 9> kKept{
      L"undo", L"redo", L"cut", L"copy", L"paste", L"pasteAndMatchStyle", L"selectAll", L"emoji", L"spellCheck"};
  for (const auto kept : kKept) {
    if (name == kept) return true;
  }
  return developer_tools && name == L"inspectElement";
}

std::vector<std::size_t> menu_entries_to_remove(const std::vector<MenuEntry>& entries, bool developer_tools) {
  std::vector<bool> keep(entries.size(), false);
  bool item_before = false;  // a kept item since the last kept separator
  std::size_t pending_separator = entries.size();
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const MenuEntry& entry = entries[index];
    if (entry.separator) {
      // Kept only if a kept item follows; the first of a run stands for it.
      if (item_before && pending_separator == entries.size()) pending_separator = index;
      continue;
    }
    if (!is_kept_menu_item(entry.name, developer_tools)) continue;
    if (pending_separator != entries.size()) keep[pending_separator] = true;
    pending_separator = entries.size();
    keep[index] = true;
    item_before = true;
  }
  std::vector<std::size_t> removed;
  for (std::size_t index = entries.size(); index > 0; --index) {
    if (!keep[index - 1]) removed.push_back(index - 1);
  }
  return removed;
}

}  // namespace tessera::win32
