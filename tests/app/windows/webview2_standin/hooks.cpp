// The system calls through which the host reaches the user answered by the
// test instead: the program's import table is pointed at these for the
// desktop's handler (ShellExecuteW: no browser opens during a test), the
// save dialog, message boxes, the tray menu's choice, and the roaming
// folder the vault lives in (a temporary profile named by
// TESSERA_WEBVIEW2_STANDIN_PROFILE).
#include <cstdlib>
#include <cstring>

#include "standin.h"

namespace standin {
namespace {

// The path the save dialog answers with; empty stands for a user who cancels. It stays in force
// for later dialogs until choose_save_file sets another.
std::wstring save_answer;
// Zero-based position of the item the next tray menu returns, or -1 for a menu closed without a
// choice. One menu uses it up.
int tray_position = -1;

HINSTANCE WINAPI shell_execute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT) {
  called("ShellExecuteW", ",\"verb\":" + (verb != nullptr ? quoted(narrow(verb)) : "null") +
                              ",\"file\":" + (file != nullptr ? quoted(narrow(file)) : "null") +
                              ",\"parameters\":" + (parameters != nullptr ? quoted(narrow(parameters)) : "null"));
  return reinterpret_cast<HINSTANCE>(42);  // above 32: done
}

BOOL WINAPI get_save_file_name(LPOPENFILENAMEW dialog) {
  called("GetSaveFileNameW", ",\"suggested\":" + quoted(narrow(dialog->lpstrFile)) +
                                 ",\"owner\":" + (dialog->hwndOwner != nullptr ? "true" : "false"));
  // nMaxFile counts characters including the terminator, so a buffer of 260 takes a path of at
  // most 259. FALSE is also what the real dialog returns when it is cancelled.
  if (save_answer.empty() || save_answer.size() >= dialog->nMaxFile) return FALSE;
  std::memcpy(dialog->lpstrFile, save_answer.c_str(), (save_answer.size() + 1) * sizeof(wchar_t));
  return TRUE;
}

int WINAPI message_box(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  called("MessageBoxW", ",\"text\":" + quoted(narrow(text != nullptr ? text : L"")) + ",\"caption\":" +
                            quoted(narrow(caption != nullptr ? caption : L"")) + ",\"type\":" + std::to_string(type) +
                            ",\"owner\":" + (owner != nullptr ? "true" : "false"));
  // Every box is answered with OK at once, whatever buttons its type asks for, so a test does not
  // wait for a user.
  return IDOK;
}

BOOL WINAPI track_popup_menu(HMENU menu, UINT, int, int, HWND, LPTPMPARAMS) {
  std::string items = "[";
  // On failure the count is -1: the loop is skipped, and the range check below then returns 0.
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
    items += (i > 0 ? "," : "") + quoted(narrow(text));
  }
  called("TrackPopupMenuEx", ",\"items\":" + items + "]");
  // The choice is taken and cleared before it is checked, so a position outside this menu does not
  // carry over to the next one.
  const int position = tray_position;
  tray_position = -1;
  if (position < 0 || position >= count) return 0;
  // The host gets the command id of the item, as TrackPopupMenuEx returns it under TPM_RETURNCMD;
  // 0 means nothing was chosen.
  return static_cast<BOOL>(::GetMenuItemID(menu, position));
}

HRESULT WINAPI known_folder(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path) {
  const char* profile = std::getenv("TESSERA_WEBVIEW2_STANDIN_PROFILE");
  // Other folders, and runs without the variable, get the system's own answer.
  if (profile == nullptr || !IsEqualGUID(id, FOLDERID_RoamingAppData))
    return ::SHGetKnownFolderPath(id, flags, token, path);
  // The copy comes from CoTaskMemAlloc because callers of SHGetKnownFolderPath free the path with
  // CoTaskMemFree.
  const std::wstring folder = widen(profile);
  *path = static_cast<PWSTR>(::CoTaskMemAlloc((folder.size() + 1) * sizeof(wchar_t)));
  if (*path == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*path, folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
  return S_OK;
}

struct Replacement {
  const char* module;
  const char* function;
  void* hook;
};

// Finds the function by name in the program's import table and overwrites the address the loader
// stored for it. Later calls through that slot land in the hook.
void replace_import(HMODULE program, const Replacement& replacement) {
  auto* base = reinterpret_cast<BYTE*>(program);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
       ++entry) {
    // Module names are compared without regard to case, since import tables spell them in
    // different ways. The search goes on after a match, so a second descriptor for the same module
    // is handled too.
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), replacement.module) != 0) continue;
    // Two parallel arrays: the first keeps the imported names after loading, the second holds the
    // resolved addresses, so both pointers advance together.
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), replacement.function) != 0) continue;
      // The slot may lie in a page that is read-only once the program is loaded, so it is made
      // writable for the store and then set back. The second call needs somewhere to put the old
      // value and reuses the same variable.
      DWORD protection = 0;
      ::VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement.hook);
      ::VirtualProtect(&slots->u1.Function, sizeof(void*), protection, &protection);
      // Lets a test see which functions were really replaced; one the program does not import by
      // name gives no line.
      emit("{\"event\":\"hooked\",\"function\":" + quoted(replacement.function) + "}");
    }
  }
}

}  // namespace

void hook_program_imports() {
  const Replacement replacements[] = {
      {"shell32.dll", "ShellExecuteW", reinterpret_cast<void*>(&shell_execute)},
      {"shell32.dll", "SHGetKnownFolderPath", reinterpret_cast<void*>(&known_folder)},
      {"comdlg32.dll", "GetSaveFileNameW", reinterpret_cast<void*>(&get_save_file_name)},
      {"user32.dll", "MessageBoxW", reinterpret_cast<void*>(&message_box)},
      {"user32.dll", "TrackPopupMenuEx", reinterpret_cast<void*>(&track_popup_menu)},
  };
  // GetModuleHandleW(nullptr) is the executable, so calls made from other modules keep going to
  // the system.
  for (const Replacement& replacement : replacements) replace_import(::GetModuleHandleW(nullptr), replacement);
}

void choose_save_file(std::wstring path) { save_answer = std::move(path); }

void choose_tray_item(int position) { tray_position = position; }

}  // namespace standin
