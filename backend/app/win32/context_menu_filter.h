#pragma once
// Which items of the view's context menu stay: editing and selection only
// (and the inspector where developer tools are on), matched by the runtime's
// unlocalised item names; separators only between kept items, never two in
// a row, never first or last.

#include <cstddef>
#include <string>
#include <vector>

namespace tessera::win32 {

struct MenuEntry {
  bool separator = false;
  std::wstring name;  // the runtime's unlocalised name, such as L"copy"
};

bool is_kept_menu_item(const std::wstring& name, bool developer_tools);

// The indices to remove, highest first, so that removing them in this order
// leaves the trimmed menu. When every entry goes the menu is not shown.
std::vector<std::size_t> menu_entries_to_remove(const std::vector<MenuEntry>& entries, bool developer_tools);

}  // namespace tessera::win32
