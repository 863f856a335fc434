// The secret clipboard on the real Win32 clipboard (under wine: its X11
// driver in Xvfb). A hidden window owns the clipboard and hands its timer to
// the clipboard, as the program's main window does; a second window stands
// for another program.
#include "app/win32/secret_clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessera::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"TesseraClipboardTestWindow";

// A top-level window that is never shown, whose procedure gives the
// clipboard its timer and counts what the clipboard took.
class TestWindow {
 public:
  TestWindow() {
    // A class name can be registered only once per module, while tests create several windows, so
    // the static runs the registration for the first window only.
    static const ATOM registered = [] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = procedure;
      window_class.hInstance = ::GetModuleHandleW(nullptr);
      window_class.lpszClassName = kWindowClass;
      return ::RegisterClassExW(&window_class);
    }();
    EXPECT_NE(registered, 0);
    handle_ = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(handle_, nullptr);
    ::SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // The pointer is cleared before DestroyWindow because destroying sends messages to the
  // procedure. By then the served clipboard may be gone: the take-back test declares it after its
  // windows, so it is destroyed first.
  ~TestWindow() {
    ::SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    ::DestroyWindow(handle_);
  }
  // The window keeps this object's address and the destructor destroys the handle, so a copy would
  // destroy it twice.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND handle() const { return handle_; }
  // Borrows the clipboard without owning it; nullptr detaches it again.
  void serve(SecretClipboard* clipboard) { clipboard_ = clipboard; }
  int timers_taken() const { return timers_taken_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null for the messages that CreateWindowExW sends before the constructor has stored the
    // pointer; those go to the default procedure.
    auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->clipboard_ != nullptr && self->clipboard_->handle(message, wparam)) {
      ++self->timers_taken_;
      return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  HWND handle_ = nullptr;
  SecretClipboard* clipboard_ = nullptr;
  int timers_taken_ = 0;
};

// Runs the message loop until `done` or, failing that, until a generous
// bound passes; the result says which.
bool pump_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the time limit, and the wait below lasts at most 50 ms, so it
  // is looked at again even when no message arrives.
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message{};
    // The queue is emptied completely, because the wait wakes only for new input and not for
    // messages that an earlier look left behind.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

// The clipboard is shared with wine's own clipboard thread: it may hold it
// for a moment.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    // Up to 100 tries with 10 ms between them, about one second in all; callers must then ask
    // opened().
    for (int attempt = 0; attempt < 100 && !opened_; ++attempt) {
      opened_ = ::OpenClipboard(owner) != FALSE;
      if (!opened_) ::Sleep(10);
    }
  }
  ~OpenedClipboard() {
    // Closes only what it opened itself, so a failed open is not followed by a stray close.
    if (opened_) ::CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  bool opened() const { return opened_; }

 private:
  bool opened_ = false;
};

// Copies the data out while the clipboard is still open, since the handle belongs to the clipboard
// and must not be freed or kept. Nothing comes back when the clipboard cannot be opened, the
// format is absent or the block cannot be locked.
std::optional<std::vector<unsigned char>> clipboard_bytes(UINT format) {
  OpenedClipboard clipboard(nullptr);
  if (!clipboard.opened()) return std::nullopt;
  HANDLE data = ::GetClipboardData(format);
  if (data == nullptr) return std::nullopt;
  // The block may be larger than what its writer asked for, so this size is an upper bound and not
  // the length of the text.
  const SIZE_T size = ::GlobalSize(data);
  const void* bytes = ::GlobalLock(data);
  if (bytes == nullptr) return std::nullopt;
  std::vector<unsigned char> copy(size);
  std::memcpy(copy.data(), bytes, size);
  ::GlobalUnlock(data);
  return copy;
}

// The clipboard's Unicode text up to its terminating zero, or nothing.
std::optional<std::wstring> clipboard_text() {
  auto bytes = clipboard_bytes(CF_UNICODETEXT);
  if (!bytes) return std::nullopt;
  std::wstring text(bytes->size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), bytes->data(), text.size() * sizeof(wchar_t));
  // Without a zero, find gives npos and the whole block is kept.
  return text.substr(0, text.find(L'\0'));
}

std::vector<UINT> clipboard_formats() {
  std::vector<UINT> formats;
  OpenedClipboard clipboard(nullptr);
  if (!clipboard.opened()) return formats;
  // Zero starts the enumeration, each format found is the key to the next, and zero ends it.
  for (UINT format = ::EnumClipboardFormats(0); format != 0; format = ::EnumClipboardFormats(format))
    formats.push_back(format);
  return formats;
}

HGLOBAL global_text(const std::wstring& text) {
  // One more character for the terminating zero that CF_UNICODETEXT needs.
  const std::size_t size = (text.size() + 1) * sizeof(wchar_t);
  // SetClipboardData takes movable memory. After it succeeds the system owns the block, so nobody
  // here frees it.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(::GlobalLock(block), text.c_str(), size);
  ::GlobalUnlock(block);
  return block;
}

// Another program puts its own text on the clipboard, taking ownership as
// programs do, or only overwriting the text without emptying first.
void put_text(HWND window, const std::wstring& text, bool take_ownership) {
  OpenedClipboard clipboard(window);
  ASSERT_TRUE(clipboard.opened());
  // EmptyClipboard makes `window` the owner. Without it the former owner stays registered although
  // the text is no longer its own, so ownership alone cannot tell whose text is there.
  if (take_ownership) {
    ASSERT_TRUE(::EmptyClipboard());
  }
  ASSERT_NE(::SetClipboardData(CF_UNICODETEXT, global_text(text)), nullptr);
}

void empty_clipboard() {
  // Emptying with no window leaves the clipboard without an owner, so one test's ownership does
  // not reach the next.
  OpenedClipboard clipboard(nullptr);
  ASSERT_TRUE(clipboard.opened());
  ::EmptyClipboard();
}

// Non-ASCII on purpose: the text crosses UTF-8 to UTF-16, with a character
// outside the basic plane.
constexpr char kSecret[] = "p\xC3\xA4ss w\xC3\xB6rd \xE7\xA7\x98\xE5\xAF\x86 \xF0\x9F\x94\x91";
// The same text as kSecret: 23 bytes in UTF-8 become 15 UTF-16 units, as the last character takes
// a surrogate pair.
const std::wstring kWideSecret = L"p\u00E4ss w\u00F6rd \u79D8\u5BC6 \U0001F511";
const std::wstring kOtherText = L"copied later in another program";

class SecretClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { empty_clipboard(); }
  void TearDown() override { empty_clipboard(); }
};

TEST_F(SecretClipboardTest, CopyPutsTheTextWithFormatsThatKeepItOutOfHistoryCloudAndMonitors) {
  TestWindow owner;
  // No messages are pumped in this test, so the delay cannot take the text back before it is read.
  SecretClipboard clipboard(owner.handle(), std::chrono::seconds(60));
  ASSERT_TRUE(clipboard.copy(kSecret));

  EXPECT_EQ(clipboard_text(), kWideSecret);
  EXPECT_EQ(::GetClipboardOwner(), owner.handle());
  const std::vector<UINT> formats = clipboard_formats();
  EXPECT_NE(std::find(formats.begin(), formats.end(), CF_UNICODETEXT), formats.end());
  for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
                              L"CanUploadToCloudClipboard"}) {
    SCOPED_TRACE(testing::Message() << "format " << std::string(name, name + std::wcslen(name)));
    // Registering a name that is already known returns the same number, so the test finds the
    // formats by name alone.
    const UINT format = ::RegisterClipboardFormatW(name);
    ASSERT_NE(format, 0u);
    EXPECT_NE(std::find(formats.begin(), formats.end(), format), formats.end());
    const auto value = clipboard_bytes(format);
    ASSERT_TRUE(value.has_value());
    ASSERT_GE(value->size(), sizeof(DWORD));
    // Starts as 1, so the zero expected below can only come from the clipboard.
    DWORD word = 1;
    std::memcpy(&word, value->data(), sizeof word);
    EXPECT_EQ(word, 0u);
  }
}

TEST_F(SecretClipboardTest, ANewCopyReplacesTheFormerOne) {
  TestWindow owner;
  SecretClipboard clipboard(owner.handle(), std::chrono::seconds(60));
  ASSERT_TRUE(clipboard.copy("first"));
  ASSERT_TRUE(clipboard.copy(kSecret));
  EXPECT_EQ(clipboard_text(), kWideSecret);
  // Clearing takes back the newer copy and does not bring the former one back.
  clipboard.clear();
  EXPECT_FALSE(clipboard_text().has_value());
}

// What takes a copied secret back: its delay running out, an explicit
// clear (lock), the clipboard object going away (quit).
enum class Ending { DelayRunsOut, Cleared, Destroyed };
// What happened on the clipboard after the copy.
enum class Meanwhile { Nothing, AnotherOwnerCopied, TextOverwrittenInPlace };

// One way of ending combined with one event before it; the name becomes part of the test's name.
struct TakeBackCase {
  const char* name;
  Ending ending;
  Meanwhile meanwhile;
};

class SecretClipboardTakeBack : public SecretClipboardTest, public ::testing::WithParamInterface<TakeBackCase> {};

TEST_P(SecretClipboardTakeBack, TakesBackOnlyItsOwnText) {
  const TakeBackCase& c = GetParam();
  // Both windows are declared before the clipboard and so outlive it, since it works on the
  // owner's handle.
  TestWindow owner;
  TestWindow other;
  // The shortest delay the clipboard allows.
  auto clipboard = std::make_unique<SecretClipboard>(owner.handle(), std::chrono::seconds(1));
  // The timer arrives as a message to the owner window, so without this the clipboard would not
  // get to see it.
  owner.serve(clipboard.get());
  ASSERT_TRUE(clipboard->copy(kSecret));
  ASSERT_EQ(clipboard_text(), kWideSecret);

  if (c.meanwhile != Meanwhile::Nothing) {
    // Only AnotherOwnerCopied changes the owner; the in-place overwrite leaves it as the copy set
    // it, and the text must survive both.
    put_text(other.handle(), kOtherText, c.meanwhile == Meanwhile::AnotherOwnerCopied);
    // put_text's own assertions only leave put_text, so this one stops the test if the other text
    // did not arrive.
    ASSERT_EQ(clipboard_text(), kOtherText);
  }

  switch (c.ending) {
    case Ending::DelayRunsOut:
      // The timer is delivered only while messages are pumped. It is expected even when another
      // text has replaced the secret: the clipboard takes the timer but leaves that text.
      ASSERT_TRUE(pump_until([&] { return owner.timers_taken() > 0; })) << "the delay never ran out";
      EXPECT_EQ(owner.timers_taken(), 1);
      break;
    case Ending::Cleared:
      clipboard->clear();
      break;
    case Ending::Destroyed:
      // Detached first, so that no message reaches the clipboard during or after its destruction.
      owner.serve(nullptr);
      clipboard.reset();
      break;
  }

  if (c.meanwhile == Meanwhile::Nothing) {
    EXPECT_FALSE(clipboard_text().has_value()) << "the secret is still on the clipboard";
    // clipboard_text() is also empty when the clipboard cannot be opened; this call needs no
    // opening and confirms that the text is gone.
    EXPECT_FALSE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
  } else {
    EXPECT_EQ(clipboard_text(), kOtherText) << "another program's text was taken";
  }
}

// The names given by the last argument must be unique and made of letters and digits, as
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Endings, SecretClipboardTakeBack,
    ::testing::Values(TakeBackCase{"DelayRunsOut", Ending::DelayRunsOut, Meanwhile::Nothing},
                      TakeBackCase{"Cleared", Ending::Cleared, Meanwhile::Nothing},
                      TakeBackCase{"Destroyed", Ending::Destroyed, Meanwhile::Nothing},
                      TakeBackCase{"DelayRunsOutAfterAnotherCopy", Ending::DelayRunsOut, Meanwhile::AnotherOwnerCopied},
                      TakeBackCase{"ClearedAfterAnotherCopy", Ending::Cleared, Meanwhile::AnotherOwnerCopied},
                      TakeBackCase{"DestroyedAfterAnotherCopy", Ending::Destroyed, Meanwhile::AnotherOwnerCopied},
                      TakeBackCase{"DelayRunsOutAfterOverwrite", Ending::DelayRunsOut,
                                   Meanwhile::TextOverwrittenInPlace},
                      TakeBackCase{"ClearedAfterOverwrite", Ending::Cleared, Meanwhile::TextOverwrittenInPlace}),
    [](const ::testing::TestParamInfo<TakeBackCase>& param) { return std::string(param.param.name); });

TEST_F(SecretClipboardTest, ClearWithNothingCopiedLeavesTheClipboardAlone) {
  TestWindow owner;
  TestWindow other;
  put_text(other.handle(), kOtherText, true);
  // Created after the other text was put there, so neither the constructor nor clear() may empty a
  // clipboard it has not copied to.
  SecretClipboard clipboard(owner.handle(), std::chrono::seconds(1));
  clipboard.clear();
  EXPECT_EQ(clipboard_text(), kOtherText);
}

}  // namespace
}  // namespace tessera::win32
