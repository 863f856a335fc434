// What the Windows host decides without a WebView2 runtime: the context
// menu it leaves, what a failed process costs the page, the installer's
// command line for an update and the texts of start-up failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/update/silent_installer.h"
#include "app/win32/context_menu_filter.h"
#include "app/win32/process_failure.h"
#include "app/win32/startup_failure.h"
#include "app/win32/wide_text.h"

namespace tessera::win32 {
namespace {

// A menu written as names, "-" for a separator; the trimmed menu the same way.
std::vector<MenuEntry> menu(const std::vector<std::wstring>& names) {
  std::vector<MenuEntry> entries;
  // A lone dash becomes a separator entry with an empty name; other text becomes an item whose
  // name is passed on exactly as written.
  for (const auto& name : names) entries.push_back(name == L"-" ? MenuEntry{true, L""} : MenuEntry{false, name});
  return entries;
}

std::vector<std::wstring> trimmed(const std::vector<std::wstring>& names, bool developer_tools = false) {
  std::vector<MenuEntry> entries = menu(names);
  std::vector<std::wstring> left;
  // The indices are applied one after another to a list that shrinks, so their order matters. To
  // leave "copy" out of back, copy, print, erasing 2 and then 0 works; erasing 0 first would leave
  // two entries, and index 2 would lie past the end.
  for (std::size_t index : menu_entries_to_remove(entries, developer_tools)) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  }
  for (const auto& entry : entries) left.push_back(entry.separator ? L"-" : entry.name);
  return left;
}

TEST(ContextMenu, KeepsEditingItemsAndOnlySeparatorsBetweenThem) {
  struct Case {
    const char* what;
    std::vector<std::wstring> offered;
    std::vector<std::wstring> kept;
  };
  // A separator stays where kept items stand on both sides of it, and a run folds into one: copy,
  // three separators around saveAs and print, then paste must end as copy, one separator, paste.
  // "Copy" and "paste_and_match" are offered to show that a name has to match in case and
  // spelling, and "extension" and "custom" that they go even in a text field.
  const std::vector<Case> cases{
      {"a text field's menu loses navigation and its separators close up",
       {L"back", L"forward", L"reload", L"-", L"undo", L"redo", L"-", L"cut", L"copy", L"paste", L"-", L"saveAs",
        L"print", L"-", L"selectAll", L"-", L"inspectElement"},
       {L"undo", L"redo", L"-", L"cut", L"copy", L"paste", L"-", L"selectAll"}},
      {"a doubled separator becomes one", {L"copy", L"-", L"-", L"paste"}, {L"copy", L"-", L"paste"}},
      {"leading and trailing separators go", {L"-", L"copy", L"-"}, {L"copy"}},
      {"a separator left between two removed groups goes",
       {L"copy", L"-", L"saveAs", L"-", L"print", L"-", L"paste"},
       {L"copy", L"-", L"paste"}},
      {"a page's plain menu (navigation, saving, printing) empties",
       {L"back", L"forward", L"reload", L"-", L"saveAs", L"print", L"createQrCode", L"-", L"inspectElement"},
       {}},
      {"link and image items go, the runtime's exact names only",
       {L"openLinkInNewWindow", L"copyLinkLocation", L"-", L"copyImage", L"saveImageAs", L"Copy", L"paste_and_match",
        L"-", L"pasteAndMatchStyle"},
       {L"pasteAndMatchStyle"}},
      {"emoji and spelling stay in a text field",
       {L"spellCheck", L"-", L"emoji", L"-", L"extension", L"custom"},
       {L"spellCheck", L"-", L"emoji"}},
      {"an empty menu stays empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(trimmed(c.offered), c.kept) << c.what;
}

TEST(ContextMenu, InspectorOnlyWithDeveloperTools) {
  const std::vector<std::wstring> offered{L"copy", L"-", L"inspectElement"};
  // Without the tools inspectElement goes, which leaves the separator after copy trailing, so that
  // goes as well and one entry remains.
  EXPECT_EQ(trimmed(offered, false), (std::vector<std::wstring>{L"copy"}));
  EXPECT_EQ(trimmed(offered, true), (std::vector<std::wstring>{L"copy", L"-", L"inspectElement"}));
  // The separator counts too: two items and one separator give 3, the size of the whole menu.
  EXPECT_EQ(menu_entries_to_remove(menu({L"back", L"-", L"print"}), false).size(), 3u)
      << "every entry removed means no menu is shown";
}

TEST(ProcessFailure, EachKindCostsThePageWhatItMust) {
  struct Case {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    unsigned unresponsive_in_a_row;
    PageRecovery expected;
  };
  // A lost browser process takes the view with it, so the view has to be made again; a lost page
  // renderer leaves a view that can still reload. The two rows at the threshold pin the boundary:
  // one report short of it leaves the page alone, and reaching it reloads.
  const std::vector<Case> cases{
      {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 0, PageRecovery::RecreateView},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, 0, PageRecovery::ReloadPage},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, 1, PageRecovery::None},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, kUnresponsiveReportsBeforeReload - 1,
       PageRecovery::None},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, kUnresponsiveReportsBeforeReload,
       PageRecovery::ReloadPage},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, 0, PageRecovery::None},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, 0, PageRecovery::None},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED, 0, PageRecovery::None},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, 0, PageRecovery::None},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, 0, PageRecovery::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recovery_for(c.kind, c.unresponsive_in_a_row), c.expected)
        << "kind " << static_cast<int>(c.kind) << " after " << c.unresponsive_in_a_row << " unresponsive reports";
  }
  // Several seconds apart, a minute of reports is far beyond a slow start.
  EXPECT_GE(kUnresponsiveReportsBeforeReload, 6u);
}

TEST(UpdateInstaller, GoesSilentlyIntoTheRunningProgramsFolderWithDLast) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* expected;
  };
  // A trailing backslash is dropped from an ordinary folder but kept on a drive root, because "E:"
  // without it means the current directory of that drive and not its root.
  const std::vector<Case> cases{
      {LR"(C:\Users\Ann\AppData\Local\Programs\Tessera)",
       LR"("C:\Temp\tessera-setup.exe" /S /D=C:\Users\Ann\AppData\Local\Programs\Tessera)"},
      // Spaces stay unquoted: NSIS takes the rest of the line.
      {LR"(D:\Portable Apps\Tessera 0.1.6)", LR"("C:\Temp\tessera-setup.exe" /S /D=D:\Portable Apps\Tessera 0.1.6)"},
      {LR"(D:\Tools\Tessera\)", LR"("C:\Temp\tessera-setup.exe" /S /D=D:\Tools\Tessera)"},
      {LR"(E:\)", LR"("C:\Temp\tessera-setup.exe" /S /D=E:\)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(installer_command_line(LR"(C:\Temp\tessera-setup.exe)", c.folder), c.expected) << narrow(c.folder);
  }
  // The refusal comes back as an error in the returned value, so the runner itself is called here
  // and not the function that builds the command line.
  auto relative = run_silent_installer(LR"(C:\Temp\tessera-setup.exe)", L"Tessera", Blake2b512Digest{});
  EXPECT_FALSE(relative) << "a relative folder would install wherever the installer runs";
}

TEST(StartupFailure, NamesTheCauseAndTheCode) {
  struct Case {
    HRESULT result;
    const char* cause;
  };
  // HRESULT_FROM_WIN32 sets the failure bit and the Win32 facility above the code, so
  // ERROR_DISK_FULL, which is 112, arrives as 0x80070070. E_FAIL stands for a result that gets the
  // general text.
  const std::vector<Case> cases{
      {E_ACCESSDENIED, "アクセスが拒否されました"},
      {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), "別の設定のプログラムが使用しています"},
      {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "ディスクの空き容量が足りません"},
      {E_FAIL, "WebView2 ランタイムを開始できませんでした"},
  };
  for (const Case& c : cases) {
    const std::string text = describe_web_view_failure("the WebView2 environment", c.result);
    EXPECT_NE(text.find("the WebView2 environment: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    // The prefix, eight digits and the terminator take 11 characters, so 16 are enough. HRESULT is
    // a signed long, hence the cast for %lX.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(c.result));
    EXPECT_NE(text.find(code), std::string::npos) << text;
  }
  // A result outside the table must still show its code. It is spelled out here, so this check
  // does not depend on the formatting used in the loop.
  const std::string other = describe_web_view_failure("the WebView2 controller", E_OUTOFMEMORY);
  EXPECT_NE(other.find("0x8007000E"), std::string::npos) << other;
}

TEST(StartupFailure, MissingRuntimeGivesTheDownloadAddressOnItsOwnLine) {
  const HRESULT missing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(is_runtime_missing(missing));
  EXPECT_FALSE(is_runtime_missing(E_ACCESSDENIED));
  const std::string text = describe_web_view_failure("the WebView2 environment", missing);
  // The whole text is compared: for a missing runtime the message is the fixed one, whichever step
  // met the failure.
  EXPECT_EQ(text, runtime_missing_text());
  const std::string address_line = std::string("\n") + kWebViewRuntimeAddress;
  // This has to stop the test when it fails, because the subtraction below would wrap around for a
  // shorter text and substr would throw.
  ASSERT_GE(text.size(), address_line.size());
  EXPECT_EQ(text.substr(text.size() - address_line.size()), address_line);
  // rfind with position 0 can match nowhere but at the start, so this is a test of the prefix.
  EXPECT_EQ(std::string(kWebViewRuntimeAddress).rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace tessera::win32
