// The stand-in's COM objects: the environment, the controller, the view and
// its settings, and the arguments of each event the host handles. Each is a
// C vtable whose slots all answer E_NOTIMPL (and say which slot was asked)
// except the methods the host calls.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "standin.h"

namespace standin {
namespace {

// Turns the usual 36-character spelling into a GUID, at compile time where the context asks for
// it. The array bound of 37, terminator included, rejects a text of another length. The offsets
// used below step over the dashes at 8, 13, 18 and 23.
constexpr GUID guid(const char (&text)[37]) {
  auto hex = [&](int from, int digits) {
    unsigned long long value = 0;
    for (int i = from; i < from + digits; ++i) {
      const char c = text[i];
      // Digits come before letters in ASCII, so one comparison tells them apart. Setting bit 0x20
      // folds upper case to lower: 'C' becomes 'c', and 'c' - 'a' + 10 is 12.
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  };
  // For "b96d755e-0319-4e92-a296-23436f46a1fc" this gives 0xb96d755e, 0x0319, 0x4e92 and then the
  // bytes a2 96 23 43 and so on. The last two groups are read byte by byte, because that part of a
  // GUID is a byte array.
  return GUID{static_cast<unsigned long>(hex(0, 8)),
              static_cast<unsigned short>(hex(9, 4)),
              static_cast<unsigned short>(hex(14, 4)),
              {static_cast<unsigned char>(hex(19, 2)), static_cast<unsigned char>(hex(21, 2)),
               static_cast<unsigned char>(hex(24, 2)), static_cast<unsigned char>(hex(26, 2)),
               static_cast<unsigned char>(hex(28, 2)), static_cast<unsigned char>(hex(30, 2)),
               static_cast<unsigned char>(hex(32, 2)), static_cast<unsigned char>(hex(34, 2))}};
}

// The interfaces each object answers (values from WebView2.h).
const std::vector<GUID> kEnvironmentIds = {
    guid("b96d755e-0319-4e92-a296-23436f46a1fc"), guid("41f3632b-5ef4-404f-ad82-2d606c5a9a21"),
    guid("80a22ae3-be7c-4ce2-afe1-5a50056cdeeb"), guid("20944379-6dcf-41d6-a0a0-abc0fc50de0d"),
    guid("319e423d-e0d7-4b8d-9254-ae9475de9b17"), guid("e59ee362-acbd-4857-9a8e-d3644d9459a9"),
    guid("43c22296-3bbd-43a4-9c00-5c0df6dd29a2"), guid("d6eb91dd-c3d2-45e5-bd29-6dc2bc4de9cf"),
    guid("f06f41bf-4b5a-49d8-b9f6-fa16cd29f274"), guid("ee0eb9df-6f12-46ce-b53f-3f47b9c928e0"),
    guid("f0913dc6-a0ec-42ef-9805-91dff3a2966a")};
// Just the first controller interface is answered, so a host asking for a newer one gets
// E_NOINTERFACE and has to manage without it.
const std::vector<GUID> kControllerIds = {guid("4d00c0d1-9434-4eb6-8078-8697a560334f")};
// These interfaces extend one another, so a single vtable of the newest one, ICoreWebView2_11,
// serves all of these ids. An id for a later interface may be added only together with a wider
// table; otherwise the host would call through slots past the end.
const std::vector<GUID> kViewIds = {
    guid("76eceacb-0462-4d94-ac83-423a6793775e"), guid("9e8f0cf8-e670-4b5e-b2bc-73e061e3184c"),
    guid("a0d6df20-3b92-416d-aa0c-437a9c727857"), guid("20d02d59-6df2-42dc-bd06-f98a694b1302"),
    guid("bedb11b8-d63c-11eb-b8bc-0242ac130003"), guid("499aadac-d92c-4589-8a75-111bfc167795"),
    guid("79c24d83-09a3-45ae-9418-487f32a58740"), guid("e9632730-6e1e-43ab-b7b8-7b2c9e62e094"),
    guid("4d7b2eab-9fdc-468d-b998-a9260b5ed651"), guid("b1690564-6f5a-4983-8e48-31d1143fecdb"),
    guid("0be78e56-c193-4051-b943-23b460c08bdb")};
const std::vector<GUID> kSettingsIds = {
    guid("e562e4f0-d7fa-43ac-8d71-c05150499f00"), guid("ee9a0f68-f46c-4e32-ac23-ef8cac224d2a"),
    guid("fdb5ab74-af33-4854-84f0-0a631deb5eba"), guid("cb56846c-4168-4d53-b04f-03b6d6796ff2"),
    guid("183e7052-1d03-43a0-ab99-98e043b66b39"), guid("11cb3acd-9bc8-43b8-83bf-f40753714f87"),
    guid("488dc902-35ef-42d2-bc7d-94b65c4bc49c"), guid("9e6b0e8f-86ad-4e81-8147-a9b5edb68650"),
    guid("0528a73b-e92d-49f4-927a-e547dddaa37d")};
const std::vector<GUID> kProcessFailedIds = {guid("8155a9a4-1474-4a86-8cae-151b0fa6b8ca"),
                                             guid("4dab9422-46fa-4c3e-a5d2-41d2071d3680")};
// For objects that answer IUnknown and nothing else; a query for another interface is refused.
const std::vector<GUID> kNoMoreIds = {};

// Every object starts with its vtable, then these.
struct Object {
  // Has to stay the first member: COM callers read the vtable address from the first word of an
  // object, and the functions here cast the interface pointer straight back to this struct. For
  // the same reason the structs derived from it must not gain virtual functions, which would put
  // another pointer in front.
  const void* vtable;
  // A new object starts with the reference of whoever made it, who must release it or pass it on.
  ULONG references = 1;
  // A pointer to one of the lists above, so the list must outlive the object.
  const std::vector<GUID>* interfaces = &kNoMoreIds;
};

// Answers with the same pointer for each known id, which works because one table covers the
// interfaces in the object's list.
HRESULT STDMETHODCALLTYPE query(void* self, REFIID id, void** out) {
  if (out == nullptr) return E_POINTER;
  auto* object = static_cast<Object*>(self);
  bool known = IsEqualGUID(id, IID_IUnknown);
  for (const GUID& own : *object->interfaces) known = known || IsEqualGUID(id, own);
  // COM requires the out pointer to be null after a refusal, so a caller that tests just the
  // pointer sees it too.
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The pointer handed out carries a reference of its own, which the caller must release.
  ++object->references;
  *out = self;
  return S_OK;
}
// Plain counting without interlocked operations, so the objects belong on a single thread.
ULONG STDMETHODCALLTYPE add_ref(void* self) { return ++static_cast<Object*>(self)->references; }
// The stand-in's objects are never freed: a host that uses one after its
// last release does not crash the test, and the count says what it did.
ULONG STDMETHODCALLTYPE release(void* self) {
  auto* object = static_cast<Object*>(self);
  // The count is unsigned, so going below 0 would wrap to 4294967295. The surplus release is
  // reported and the count left at 0.
  if (object->references == 0) {
    fault("a stand-in object was released more often than it was referenced");
    return 0;
  }
  return --object->references;
}

// Indexed by the Kind number given to unimplemented, so the order here and those numbers must
// change together: 0 is the environment, 4 the arguments of any event, 9 a menu item.
const char* const kKindNames[] = {"ICoreWebView2Environment",
                                  "ICoreWebView2Controller",
                                  "ICoreWebView2",
                                  "ICoreWebView2Settings",
                                  "event arguments",
                                  "ICoreWebView2WebResourceRequest",
                                  "ICoreWebView2WebResourceResponse",
                                  "ICoreWebView2Deferral",
                                  "ICoreWebView2ContextMenuItemCollection",
                                  "ICoreWebView2ContextMenuItem"};

// One instance is made for each kind and slot, so the function knows what was asked from its
// template arguments and need not look at the object. It names just the first parameter; under the
// x64 calling convention the caller clears the arguments, so further ones do no harm.
template <int Kind, std::size_t Slot>
HRESULT STDMETHODCALLTYPE missing(void*) {
  // Slots count from the start of the table, where QueryInterface, AddRef and Release take 0 to 2.
  // An interface's first own method is therefore slot 3.
  emit(std::string("{\"call\":") + quoted(std::string(kKindNames[Kind]) + " slot " + std::to_string(Slot)) +
       ",\"implemented\":false}");
  return E_NOTIMPL;
}

template <int Kind, class Table, std::size_t... Slots>
void fill(Table& table, std::index_sequence<Slots...>) {
  // A C vtable is a plain struct of function pointers, so it can be filled as an array, one stub
  // for each index.
  auto** slots = reinterpret_cast<void**>(&table);
  ((slots[Slots] = reinterpret_cast<void*>(&missing<Kind, Slots>)), ...);
}

// Casts to the exact pointer type of the member, so one function taking void* can sit in tables
// whose methods name different self types.
#define SLOT(table, member, function) (table).member = reinterpret_cast<decltype((table).member)>(function)

template <int Kind, class Table>
Table unimplemented() {
  // Starts without values; fill then writes every slot, the size of the table divided by that of a
  // pointer giving their number. The three IUnknown slots are replaced after that, and the table
  // functions below replace those they need. In the other order the stubs would overwrite the real
  // methods.
  Table table;
  fill<Kind>(table, std::make_index_sequence<sizeof(Table) / sizeof(void*)>{});
  SLOT(table, QueryInterface, &query);
  SLOT(table, AddRef, &add_ref);
  SLOT(table, Release, &release);
  return table;
}

// Returns a terminated copy that the host must free with CoTaskMemFree, as WebView2 does for the
// strings it hands out. The result is null when the allocation fails.
LPWSTR task_string(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
  // A string_view need not end in a terminator, so it is added here and the allocation has one
  // character more than the text.
  copy[text.size()] = L'\0';
  return copy;
}

// Encodes three bytes as four digits and pads the last group. "Ma" is 0x4D 0x61, which makes the
// group 0x4D6100; its six-bit pieces 19, 22 and 4 give "TWE", and the missing third byte gives
// "=".
std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes past the end read as 0. The cast keeps a byte such as 0xFF from being sign-extended
    // and spilling over the other bytes of the group.
    const auto at = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    const unsigned group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    text.push_back(kDigits[(group >> 18) & 63]);
    text.push_back(kDigits[(group >> 12) & 63]);
    text.push_back(i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=');
    text.push_back(i + 2 < bytes.size() ? kDigits[group & 63] : '=');
  }
  return text;
}

std::string boolean(bool value) { return value ? "true" : "false"; }

// Handlers are checked as they arrive: a reference taken and given back
// must not free one. A handler that came with no reference of its maker's
// would be gone after such a pair (and after the runtime's last release
// while the host still relies on it).
bool strict_references() {
  // The checks are on unless the variable says exactly "lenient"; unset or with another value they
  // stay on.
  const char* chosen = std::getenv("TESSERA_WEBVIEW2_STANDIN_REFERENCES");
  return chosen == nullptr || std::string_view(chosen) != "lenient";
}

bool survives_probe(IUnknown* handler, const std::string& what) {
  if (!strict_references()) return true;
  // Release reports the references left. With one held by the maker the count goes 1, 2, 1 and the
  // handler passes; with none it goes 0, 1, 0 and the handler has freed itself. After a false
  // result the caller must not touch the pointer again.
  handler->lpVtbl->AddRef(handler);
  if (handler->lpVtbl->Release(handler) == 0) {
    fault(what + " was freed by a reference taken and given back: its maker kept none while registering it");
    return false;
  }
  return true;
}

// Gives back the stand-in's reference; its maker's must be gone by now.
void release_handler(IUnknown* handler, const std::string& what) {
  // The handler may be gone after this call, so the line is built from the text and the number
  // alone. "left" at 0 means that this release was the last.
  const ULONG left = handler->lpVtbl->Release(handler);
  emit("{\"event\":\"released\",\"what\":" + quoted(what) + ",\"left\":" + std::to_string(left) + "}");
}

// ---- Event registrations -------------------------------------------------

struct Registration {
  std::string event;
  INT64 token;
  // Holds one reference, taken in add and given back in remove or release_all.
  IUnknown* handler;
};

struct Registrations {
  // The interface name put before the method in the log, as in "ICoreWebView2.add_ProcessFailed".
  std::string owner;
  std::vector<Registration> entries;
  // The last token handed out. It is raised before use, so the first registration gets 1 and 0
  // stands for none.
  INT64 next = 0;

  HRESULT add(const std::string& event, IUnknown* handler, EventRegistrationToken* token) {
    called(owner + ".add_" + event);
    if (handler == nullptr || token == nullptr) return E_POINTER;
    // The probe has already reported the fault and the handler is freed, so it is not stored. The
    // host still sees success, with its token left unset.
    if (!survives_probe(handler, "the " + event + " handler")) return S_OK;
    handler->lpVtbl->AddRef(handler);
    token->value = ++next;
    entries.push_back({event, token->value, handler});
    return S_OK;
  }

  HRESULT remove(const std::string& event, EventRegistrationToken token) {
    called(owner + ".remove_" + event);
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
      // Both parts have to match: a token passed to the remove method of another event removes
      // nothing.
      if (entry->event == event && entry->token == token.value) {
        // The pointer is copied and the entry erased before the release, because erasing ends the
        // life of the entry, and a handler that is destroyed may call back into this list, which
        // must then no longer hold it.
        IUnknown* handler = entry->handler;
        entries.erase(entry);
        release_handler(handler, "the " + event + " handler");
        return S_OK;
      }
    }
    // An unknown token also answers S_OK; the log shows the call, but no "released" line follows.
    return S_OK;
  }

  // Invokes each handler of `event` with the sender and the arguments.
  template <class Handler, class... Arguments>
  void raise(const std::string& event, Arguments... arguments) {
    // The handlers are collected first, because one of them may add or remove registrations while
    // it runs, which could invalidate an iteration over the entries. One added meanwhile is first
    // called at the next raise.
    std::vector<IUnknown*> handlers;
    for (const Registration& entry : entries) {
      if (entry.event == event) handlers.push_back(entry.handler);
    }
    for (IUnknown* handler : handlers) {
      // Keeps the handler alive for the length of the call even if it removes its own registration
      // from inside Invoke.
      handler->lpVtbl->AddRef(handler);
      auto* typed = reinterpret_cast<Handler*>(handler);
      typed->lpVtbl->Invoke(typed, arguments...);
      handler->lpVtbl->Release(handler);
    }
  }

  void release_all() {
    // The list is emptied before the first release, so a handler that calls back while it is being
    // destroyed finds no entries, and no reference is given back twice.
    std::vector<Registration> gone;
    gone.swap(entries);
    for (const Registration& entry : gone) release_handler(entry.handler, "the " + entry.event + " handler");
  }
};

template <class Registrar, int Event>
HRESULT STDMETHODCALLTYPE add_event(void* self, IUnknown* handler, EventRegistrationToken* token) {
  // The object's type supplies both the list of registrations and the event names; Event is the
  // position in kEvents. One small instance per slot is needed because a vtable call does not say
  // through which slot it came.
  return Registrar::of(self).add(Registrar::kEvents[Event], handler, token);
}

template <class Registrar, int Event>
HRESULT STDMETHODCALLTYPE remove_event(void* self, EventRegistrationToken token) {
  // Uses the same index as the add side, so the name it looks for is the one under which the
  // handler was stored.
  return Registrar::of(self).remove(Registrar::kEvents[Event], token);
}

// ---- Deferrals and event arguments ----------------------------------------

// Arguments say what the host decided once its handler returned, or once
// the deferral it took is completed.
struct Arguments : Object {
  std::string event;
  // Gives the fields specific to this event as JSON text beginning with a comma, or is empty when
  // there are none. It runs inside report, so it sees the values as the host left them then.
  std::function<std::string()> outcome;
  // Set once a deferral is taken and not cleared by its completion; raise_with reads it after the
  // handlers have returned.
  bool deferred = false;
  bool reported = false;

  void report() {
    // One line for each raised event, even when the host takes several deferrals and completes
    // them all.
    if (reported) return;
    reported = true;
    emit("{\"event\":" + quoted(event) + ",\"deferred\":" + boolean(deferred) + (outcome ? outcome() : "") + "}");
  }
};

struct Deferral : Object {
  // The arguments this deferral holds back, with the reference taken in get_deferral.
  Arguments* arguments;
  bool completed = false;
};

ICoreWebView2DeferralVtbl deferral_table() {
  auto table = unimplemented<7, ICoreWebView2DeferralVtbl>();
  table.Complete = [](ICoreWebView2Deferral* self) -> HRESULT {
    auto* deferral = reinterpret_cast<Deferral*>(self);
    called("ICoreWebView2Deferral.Complete", ",\"of\":" + quoted(deferral->arguments->event));
    // The fault is raised before anything is reported or released, so a second completion cannot
    // give back a reference the deferral no longer holds.
    if (deferral->completed) {
      fault("a deferral of " + deferral->arguments->event + " was completed twice");
      return E_FAIL;
    }
    deferral->completed = true;
    // The report comes before the release because it still reads the arguments. If the host
    // completes while its handler is running, the line is printed here, and raise_with then adds
    // none because deferred is set.
    deferral->arguments->report();
    release(deferral->arguments);
    return S_OK;
  };
  return table;
}

HRESULT STDMETHODCALLTYPE get_deferral(void* self, ICoreWebView2Deferral** out) {
  // Static, since each object keeps just a pointer to its table; one table serves every deferral.
  static const ICoreWebView2DeferralVtbl table = deferral_table();
  // The cast fits the arguments of different events because each of those structs begins with
  // Arguments, so this one function can fill the GetDeferral slot of several tables.
  auto* arguments = static_cast<Arguments*>(self);
  called("GetDeferral", ",\"of\":" + quoted(arguments->event));
  auto* deferral = new Deferral;
  deferral->vtable = &table;
  deferral->arguments = arguments;
  // Keeps the arguments referenced after raise_with has given up its own reference, until Complete
  // releases them.
  add_ref(arguments);
  arguments->deferred = true;
  *out = reinterpret_cast<ICoreWebView2Deferral*>(deferral);
  return S_OK;
}

// Raises `event` with `arguments` and reports the outcome unless deferred.
template <class Handler, class Interface, class Sender>
void raise_with(Registrations& registrations, Sender* sender, Arguments* arguments) {
  // The arguments come with the reference made gave them, and this function uses it up. A caller
  // that wants to read them afterwards must take another one first, as navigate does.
  registrations.raise<Handler>(arguments->event, sender, reinterpret_cast<Interface*>(arguments));
  // Without a deferral the host's decision is final as soon as the handlers return; with one the
  // line waits for Complete.
  if (!arguments->deferred) arguments->report();
  release(arguments);
}

struct Response : Object {
  // Referenced by the response, so the host may release its stream as soon as the response is
  // created.
  IStream* body = nullptr;
  int status = 0;
  std::string reason;
  std::string headers;
};

struct Request : Object {
  std::wstring uri;
};

struct ResourceArguments : Arguments {
  // Made in serve along with the arguments, whose reference to it is the initial one.
  Request* request;
  // Stays null when the host sets nothing, which the report shows as "response":null.
  Response* response = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
};

std::string body_of(IStream* stream) {
  std::string bytes;
  if (stream == nullptr) return bytes;
  char buffer[16384];
  ULONG read = 0;
  while (SUCCEEDED(stream->lpVtbl->Read(stream, buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
  return bytes;
}

struct ContextMenuItem : Object {
  std::wstring name;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind;
};

struct ContextMenuItems : Object {
  std::vector<ContextMenuItem*> items;
};

// ---- The view, its settings and its controller -----------------------------

struct Environment;

struct Settings : Object {};

struct View : Object {
  Environment* environment = nullptr;
  Settings* settings = nullptr;
  Registrations registrations{"ICoreWebView2", {}, 0};
  // The address before the first navigation that was not cancelled, the same one a new WebView2
  // reports.
  std::wstring source = L"about:blank";
  std::vector<std::wstring> filters;
  std::vector<std::wstring> scripts;
  // Set by the controller's Close; navigate then does nothing.
  bool closed = false;

  // The position of a name is the index given in the EVENT lines of view_table. The two lists must
  // stay in step, or handlers would be stored under the wrong event and not be called.
  static constexpr const char* kEvents[] = {"NavigationStarting",
                                            "ContentLoading",
                                            "SourceChanged",
                                            "HistoryChanged",
                                            "NavigationCompleted",
                                            "FrameNavigationStarting",
                                            "FrameNavigationCompleted",
                                            "ScriptDialogOpening",
                                            "PermissionRequested",
                                            "ProcessFailed",
                                            "WebMessageReceived",
                                            "NewWindowRequested",
                                            "DocumentTitleChanged",
                                            "ContainsFullScreenElementChanged",
                                            "WebResourceRequested",
                                            "WindowCloseRequested",
                                            "DownloadStarting",
                                            "ContextMenuRequested",
                                            "DOMContentLoaded",
                                            "WebResourceResponseReceived",
                                            "FrameCreated",
                                            "IsDocumentPlayingAudioChanged",
                                            "IsMutedChanged",
                                            "IsDefaultDownloadDialogOpenChanged",
                                            "BasicAuthenticationRequested",
                                            "ClientCertificateRequested"};
  static Registrations& of(void* self) { return static_cast<View*>(self)->registrations; }

  ICoreWebView2* as_view() { return reinterpret_cast<ICoreWebView2*>(this); }

  bool filtered(const std::wstring& uri) const {
    for (const std::wstring& filter : filters) {
      // A star counts as a wildcard just at the end of a filter: "app:*" matches "app:index" by
      // its stem "app:", while "app:index" without a star matches that address alone. A lone "*"
      // has an empty stem and matches any address.
      const bool wildcard = !filter.empty() && filter.back() == L'*';
      const std::wstring_view stem = wildcard ? std::wstring_view(filter).substr(0, filter.size() - 1) : filter;
      if (wildcard ? uri.starts_with(stem) : uri == filter) return true;
    }
    return false;
  }
};

struct Controller : Object {
  // The one view of this controller; get_CoreWebView2 hands out references to it and Close closes
  // it.
  View* view = nullptr;
  Registrations registrations{"ICoreWebView2Controller", {}, 0};
  // In the order of the indices in controller_table.
  static constexpr const char* kEvents[] = {"ZoomFactorChanged", "MoveFocusRequested", "GotFocus", "LostFocus",
                                            "AcceleratorKeyPressed"};
  static Registrations& of(void* self) { return static_cast<Controller*>(self)->registrations; }
};

struct Environment : Object {
  Registrations registrations{"ICoreWebView2Environment", {}, 0};
  std::vector<View*> views;
  // In the order of the indices in environment_table.
  static constexpr const char* kEvents[] = {"NewBrowserVersionAvailable", "BrowserProcessExited",
                                            "ProcessInfosChanged"};
  static Registrations& of(void* self) { return static_cast<Environment*>(self)->registrations; }
};

// The view that the test's commands act on: the one made last, or null before the first and after
// it was closed.
View* current_view = nullptr;

ICoreWebView2Settings9Vtbl settings_table() {
  // Just the setters below are filled in. Reading a setting back, or using one not listed, answers
  // E_NOTIMPL and leaves a line in the log.
  auto table = unimplemented<3, ICoreWebView2Settings9Vtbl>();
#define SETTING(Name)                                                                    \
  table.put_##Name = [](ICoreWebView2Settings9*, BOOL value) -> HRESULT {                \
    called("ICoreWebView2Settings.put_" #Name, ",\"value\":" + boolean(value != FALSE)); \
    return S_OK;                                                                         \
  }
  SETTING(IsScriptEnabled);
  SETTING(IsWebMessageEnabled);
  SETTING(AreDefaultScriptDialogsEnabled);
  SETTING(IsStatusBarEnabled);
  SETTING(AreDevToolsEnabled);
  SETTING(AreDefaultContextMenusEnabled);
  SETTING(AreHostObjectsAllowed);
  SETTING(IsZoomControlEnabled);
  SETTING(IsBuiltInErrorPageEnabled);
  SETTING(AreBrowserAcceleratorKeysEnabled);
  SETTING(IsPasswordAutosaveEnabled);
  SETTING(IsGeneralAutofillEnabled);
  SETTING(IsPinchZoomEnabled);
  SETTING(IsSwipeNavigationEnabled);
  SETTING(IsReputationCheckingRequired);
  SETTING(IsNonClientRegionSupportEnabled);
#undef SETTING
  return table;
}

void serve(View* view, const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);

// The view moves to `uri`, as after a click in the page or a Navigate call.
void navigate(View* view, const std::wstring& uri, bool by_user, const char* by);

ICoreWebView2_11Vtbl view_table();

}  // namespace

// ---- Event argument tables ---------------------------------------------------

namespace {

struct NavigationArguments : Arguments {
  std::wstring uri;
  BOOL by_user = FALSE;
  // Written by the host through put_Cancel; navigate reads it after the handlers have returned.
  BOOL cancel = FALSE;
};

ICoreWebView2NavigationStartingEventArgsVtbl navigation_table() {
  auto table = unimplemented<4, ICoreWebView2NavigationStartingEventArgsVtbl>();
  // The text is copied for the host, which frees its copy; later changes to that copy do not reach
  // the arguments.
  table.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) -> HRESULT {
    called("ICoreWebView2NavigationStartingEventArgs.get_Uri");
    *uri = task_string(reinterpret_cast<NavigationArguments*>(self)->uri);
    return S_OK;
  };
  table.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* value) -> HRESULT {
    called("ICoreWebView2NavigationStartingEventArgs.get_IsUserInitiated");
    *value = reinterpret_cast<NavigationArguments*>(self)->by_user;
    return S_OK;
  };
  // Answers without a log line, like the other getters here that do not use called.
  table.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* value) -> HRESULT {
    *value = FALSE;
    return S_OK;
  };
  table.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL value) -> HRESULT {
    called("ICoreWebView2NavigationStartingEventArgs.put_Cancel", ",\"value\":" + boolean(value != FALSE));
    reinterpret_cast<NavigationArguments*>(self)->cancel = value;
    return S_OK;
  };
  table.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* value) -> HRESULT {
    *value = reinterpret_cast<NavigationArguments*>(self)->cancel;
    return S_OK;
  };
  // The same id as in content_loading_table, so a host that pairs the two events sees them as one
  // navigation.
  table.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs*, UINT64* id) -> HRESULT {
    *id = 1;
    return S_OK;
  };
  return table;
}

struct NewWindowArguments : Arguments {
  std::wstring uri;
  BOOL by_user = FALSE;
  BOOL handled = FALSE;
  // Records that the host supplied a view of its own; which one it was is not kept.
  bool new_window = false;
};

ICoreWebView2NewWindowRequestedEventArgsVtbl new_window_table() {
  auto table = unimplemented<4, ICoreWebView2NewWindowRequestedEventArgsVtbl>();
  table.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) -> HRESULT {
    called("ICoreWebView2NewWindowRequestedEventArgs.get_Uri");
    *uri = task_string(reinterpret_cast<NewWindowArguments*>(self)->uri);
    return S_OK;
  };
  table.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* value) -> HRESULT {
    called("ICoreWebView2NewWindowRequestedEventArgs.get_IsUserInitiated");
    *value = reinterpret_cast<NewWindowArguments*>(self)->by_user;
    return S_OK;
  };
  table.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL value) -> HRESULT {
    called("ICoreWebView2NewWindowRequestedEventArgs.put_Handled", ",\"value\":" + boolean(value != FALSE));
    reinterpret_cast<NewWindowArguments*>(self)->handled = value;
    return S_OK;
  };
  table.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* value) -> HRESULT {
    *value = reinterpret_cast<NewWindowArguments*>(self)->handled;
    return S_OK;
  };
  table.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2*) -> HRESULT {
    called("ICoreWebView2NewWindowRequestedEventArgs.put_NewWindow");
    reinterpret_cast<NewWindowArguments*>(self)->new_window = true;
    return S_OK;
  };
  // GetDeferral has the same shape in each of these interfaces, so the shared function fits
  // through the cast.
  SLOT(table, GetDeferral, &get_deferral);
  return table;
}

struct PermissionArguments : Arguments {
  std::wstring uri;
  COREWEBVIEW2_PERMISSION_KIND kind{};
  // Reported as it stands when the host makes no choice, so a test can tell "left to the default"
  // from an explicit allow or deny.
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

ICoreWebView2PermissionRequestedEventArgsVtbl permission_table() {
  auto table = unimplemented<4, ICoreWebView2PermissionRequestedEventArgsVtbl>();
  table.get_Uri = [](ICoreWebView2PermissionRequestedEventArgs* self, LPWSTR* uri) -> HRESULT {
    *uri = task_string(reinterpret_cast<PermissionArguments*>(self)->uri);
    return S_OK;
  };
  table.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs* self,
                                COREWEBVIEW2_PERMISSION_KIND* kind) -> HRESULT {
    *kind = reinterpret_cast<PermissionArguments*>(self)->kind;
    return S_OK;
  };
  // Requests always count as started by the user; the command has no field for it.
  table.get_IsUserInitiated = [](ICoreWebView2PermissionRequestedEventArgs*, BOOL* value) -> HRESULT {
    *value = TRUE;
    return S_OK;
  };
  table.put_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                       COREWEBVIEW2_PERMISSION_STATE state) -> HRESULT {
    called("ICoreWebView2PermissionRequestedEventArgs.put_State", ",\"value\":" + std::to_string(state));
    reinterpret_cast<PermissionArguments*>(self)->state = state;
    return S_OK;
  };
  table.get_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                       COREWEBVIEW2_PERMISSION_STATE* state) -> HRESULT {
    *state = reinterpret_cast<PermissionArguments*>(self)->state;
    return S_OK;
  };
  SLOT(table, GetDeferral, &get_deferral);
  return table;
}

struct MessageArguments : Arguments {
  // The address the message claims to come from. The test sets it apart from the view's own
  // source, so a message from a foreign page can be played without navigating there.
  std::wstring source;
  std::wstring text;
};

ICoreWebView2WebMessageReceivedEventArgsVtbl message_table() {
  auto table = unimplemented<4, ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  table.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source) -> HRESULT {
    called("ICoreWebView2WebMessageReceivedEventArgs.get_Source");
    *source = task_string(reinterpret_cast<MessageArguments*>(self)->source);
    return S_OK;
  };
  table.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text) -> HRESULT {
    called("ICoreWebView2WebMessageReceivedEventArgs.TryGetWebMessageAsString");
    *text = task_string(reinterpret_cast<MessageArguments*>(self)->text);
    return S_OK;
  };
  // The page is taken to have posted a string, so its JSON form is that text in quotes with the
  // escapes it needs: hi becomes "hi", quotes included.
  table.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* json) -> HRESULT {
    called("ICoreWebView2WebMessageReceivedEventArgs.get_WebMessageAsJson");
    *json = task_string(widen(quoted(narrow(reinterpret_cast<MessageArguments*>(self)->text))));
    return S_OK;
  };
  return table;
}

ICoreWebView2ContentLoadingEventArgsVtbl content_loading_table() {
  // Raised without an outcome, so its log line carries nothing beyond the event's name and whether
  // it was deferred.
  auto table = unimplemented<4, ICoreWebView2ContentLoadingEventArgsVtbl>();
  table.get_IsErrorPage = [](ICoreWebView2ContentLoadingEventArgs*, BOOL* value) -> HRESULT {
    *value = FALSE;
    return S_OK;
  };
  table.get_NavigationId = [](ICoreWebView2ContentLoadingEventArgs*, UINT64* id) -> HRESULT {
    *id = 1;
    return S_OK;
  };
  return table;
}

struct ProcessFailedArguments : Arguments {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};

ICoreWebView2ProcessFailedEventArgs2Vtbl process_failed_table() {
  // The table belongs to the second version of the interface, which begins with the methods of the
  // first; a handler typed for the first can therefore use the same object.
  auto table = unimplemented<4, ICoreWebView2ProcessFailedEventArgs2Vtbl>();
  table.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs2* self,
                                   COREWEBVIEW2_PROCESS_FAILED_KIND* kind) -> HRESULT {
    called("ICoreWebView2ProcessFailedEventArgs.get_ProcessFailedKind");
    *kind = reinterpret_cast<ProcessFailedArguments*>(self)->kind;
    return S_OK;
  };
  // The reason and the exit code are fixed; a test chooses just the kind.
  table.get_Reason = [](ICoreWebView2ProcessFailedEventArgs2*, COREWEBVIEW2_PROCESS_FAILED_REASON* reason) -> HRESULT {
    *reason = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED;
    return S_OK;
  };
  table.get_ExitCode = [](ICoreWebView2ProcessFailedEventArgs2*, int* code) -> HRESULT {
    *code = 1;
    return S_OK;
  };
  return table;
}

struct DownloadArguments : Arguments {
  std::wstring path;
  BOOL cancel = FALSE;
  BOOL handled = FALSE;
};

ICoreWebView2DownloadStartingEventArgsVtbl download_table() {
  auto table = unimplemented<4, ICoreWebView2DownloadStartingEventArgsVtbl>();
  table.get_ResultFilePath = [](ICoreWebView2DownloadStartingEventArgs* self, LPWSTR* path) -> HRESULT {
    called("ICoreWebView2DownloadStartingEventArgs.get_ResultFilePath");
    *path = task_string(reinterpret_cast<DownloadArguments*>(self)->path);
    return S_OK;
  };
  table.put_ResultFilePath = [](ICoreWebView2DownloadStartingEventArgs* self, LPCWSTR path) -> HRESULT {
    called("ICoreWebView2DownloadStartingEventArgs.put_ResultFilePath", ",\"value\":" + quoted(narrow(path)));
    // Copied into the arguments, because the host's string need not outlive this call. The report
    // then shows the changed path.
    reinterpret_cast<DownloadArguments*>(self)->path = path;
    return S_OK;
  };
  table.put_Cancel = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL value) -> HRESULT {
    called("ICoreWebView2DownloadStartingEventArgs.put_Cancel", ",\"value\":" + boolean(value != FALSE));
    reinterpret_cast<DownloadArguments*>(self)->cancel = value;
    return S_OK;
  };
  table.get_Cancel = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL* value) -> HRESULT {
    *value = reinterpret_cast<DownloadArguments*>(self)->cancel;
    return S_OK;
  };
  table.put_Handled = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL value) -> HRESULT {
    called("ICoreWebView2DownloadStartingEventArgs.put_Handled", ",\"value\":" + boolean(value != FALSE));
    reinterpret_cast<DownloadArguments*>(self)->handled = value;
    return S_OK;
  };
  table.get_Handled = [](ICoreWebView2DownloadStartingEventArgs* self, BOOL* value) -> HRESULT {
    *value = reinterpret_cast<DownloadArguments*>(self)->handled;
    return S_OK;
  };
  SLOT(table, GetDeferral, &get_deferral);
  return table;
}

ICoreWebView2ContextMenuItemVtbl menu_item_table() {
  auto table = unimplemented<9, ICoreWebView2ContextMenuItemVtbl>();
  table.get_Name = [](ICoreWebView2ContextMenuItem* self, LPWSTR* name) -> HRESULT {
    *name = task_string(reinterpret_cast<ContextMenuItem*>(self)->name);
    return S_OK;
  };
  table.get_Kind = [](ICoreWebView2ContextMenuItem* self, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) -> HRESULT {
    *kind = reinterpret_cast<ContextMenuItem*>(self)->kind;
    return S_OK;
  };
  // The label repeats the name, so a host that went by the visible text instead of the name would
  // not be noticed here.
  table.get_Label = [](ICoreWebView2ContextMenuItem* self, LPWSTR* label) -> HRESULT {
    *label = task_string(reinterpret_cast<ContextMenuItem*>(self)->name);
    return S_OK;
  };
  return table;
}

ICoreWebView2ContextMenuItemCollectionVtbl menu_items_table() {
  auto table = unimplemented<8, ICoreWebView2ContextMenuItemCollectionVtbl>();
  table.get_Count = [](ICoreWebView2ContextMenuItemCollection* self, UINT32* count) -> HRESULT {
    *count = static_cast<UINT32>(reinterpret_cast<ContextMenuItems*>(self)->items.size());
    return S_OK;
  };
  table.GetValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 index,
                             ICoreWebView2ContextMenuItem** item) -> HRESULT {
    auto& items = reinterpret_cast<ContextMenuItems*>(self)->items;
    // The index is unsigned, so a single comparison covers the range; an empty collection refuses
    // every index.
    if (index >= items.size()) return E_INVALIDARG;
    // The reference belongs to the caller, who must release the item after use.
    add_ref(items[index]);
    *item = reinterpret_cast<ICoreWebView2ContextMenuItem*>(items[index]);
    return S_OK;
  };
  table.RemoveValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 index) -> HRESULT {
    auto& items = reinterpret_cast<ContextMenuItems*>(self)->items;
    if (index >= items.size()) return E_INVALIDARG;
    // Later items move down by one: after removing index 0 of three, the former index 2 is index
    // 1. A host that removes several must go from the end or allow for the shift. The report lists
    // what is left.
    items.erase(items.begin() + index);
    return S_OK;
  };
  return table;
}

struct ContextMenuArguments : Arguments {
  ContextMenuItems* items = nullptr;
  BOOL handled = FALSE;
};

ICoreWebView2ContextMenuRequestedEventArgsVtbl context_menu_table() {
  auto table = unimplemented<4, ICoreWebView2ContextMenuRequestedEventArgsVtbl>();
  table.get_MenuItems = [](ICoreWebView2ContextMenuRequestedEventArgs* self,
                           ICoreWebView2ContextMenuItemCollection** items) -> HRESULT {
    called("ICoreWebView2ContextMenuRequestedEventArgs.get_MenuItems");
    auto* arguments = reinterpret_cast<ContextMenuArguments*>(self);
    // Host and report share one collection, so removals made through this pointer show up in the
    // outcome.
    add_ref(arguments->items);
    *items = reinterpret_cast<ICoreWebView2ContextMenuItemCollection*>(arguments->items);
    return S_OK;
  };
  table.put_Handled = [](ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL value) -> HRESULT {
    called("ICoreWebView2ContextMenuRequestedEventArgs.put_Handled", ",\"value\":" + boolean(value != FALSE));
    reinterpret_cast<ContextMenuArguments*>(self)->handled = value;
    return S_OK;
  };
  table.get_Handled = [](ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL* value) -> HRESULT {
    *value = reinterpret_cast<ContextMenuArguments*>(self)->handled;
    return S_OK;
  };
  SLOT(table, GetDeferral, &get_deferral);
  return table;
}

ICoreWebView2WebResourceRequestVtbl request_table() {
  auto table = unimplemented<5, ICoreWebView2WebResourceRequestVtbl>();
  table.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) -> HRESULT {
    called("ICoreWebView2WebResourceRequest.get_Uri");
    *uri = task_string(reinterpret_cast<Request*>(self)->uri);
    return S_OK;
  };
  // Requests are always GET, as for a page loading its resources.
  table.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* method) -> HRESULT {
    *method = task_string(L"GET");
    return S_OK;
  };
  return table;
}

ICoreWebView2WebResourceRequestedEventArgsVtbl resource_table() {
  auto table = unimplemented<4, ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  table.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                         ICoreWebView2WebResourceRequest** request) -> HRESULT {
    called("ICoreWebView2WebResourceRequestedEventArgs.get_Request");
    auto* arguments = reinterpret_cast<ResourceArguments*>(self);
    add_ref(arguments->request);
    *request = reinterpret_cast<ICoreWebView2WebResourceRequest*>(arguments->request);
    return S_OK;
  };
  table.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                          ICoreWebView2WebResourceResponse* response) -> HRESULT {
    called("ICoreWebView2WebResourceRequestedEventArgs.put_Response");
    auto* arguments = reinterpret_cast<ResourceArguments*>(self);
    // The response has to outlast the host's own reference, since a deferred event reads it later.
    // Null is accepted and is reported like a response that was not set.
    if (response != nullptr) add_ref(response);
    arguments->response = reinterpret_cast<Response*>(response);
    return S_OK;
  };
  table.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
    *context = reinterpret_cast<ResourceArguments*>(self)->context;
    return S_OK;
  };
  SLOT(table, GetDeferral, &get_deferral);
  return table;
}

template <class Made>
Made* made(const void* table, const std::string& event) {
  // The new object's first reference goes to the caller, who passes it on to raise_with. Fields
  // beyond the table and the event name keep their defaults until the caller fills them in.
  auto* arguments = new Made;
  arguments->vtable = table;
  arguments->event = event;
  return arguments;
}

void serve(View* view, const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // The host is asked just for addresses it registered a filter for. The line with
  // "filtered":false makes a missing filter visible, where silence would look like a lost event.
  if (!view->filtered(uri)) {
    emit("{\"event\":\"WebResourceRequested\",\"uri\":" + quoted(narrow(uri)) + ",\"filtered\":false}");
    return;
  }
  static const auto request_vtable = request_table();
  static const auto table = resource_table();
  auto* arguments = made<ResourceArguments>(&table, "WebResourceRequested");
  arguments->request = new Request;
  arguments->request->vtable = &request_vtable;
  arguments->request->uri = uri;
  arguments->context = context;
  arguments->outcome = [arguments] {
    std::string text = ",\"uri\":" + quoted(narrow(arguments->request->uri));
    // Looked up when the report is made, so a response set during a deferral is found as well.
    const Response* response = arguments->response;
    if (response == nullptr) return text + ",\"response\":null";
    // The body may hold arbitrary bytes, which a line of JSON text could not carry as they are, so
    // it is encoded as base64.
    return text + ",\"status\":" + std::to_string(response->status) + ",\"reason\":" + quoted(response->reason) +
           ",\"headers\":" + quoted(response->headers) + ",\"body\":" + quoted(base64(body_of(response->body)));
  };
  raise_with<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2WebResourceRequestedEventArgs>(
      view->registrations, view->as_view(), arguments);
}

void navigate(View* view, const std::wstring& uri, bool by_user, const char* by) {
  // A navigation posted by Navigate or Reload may come due after the controller was closed.
  if (view->closed) return;
  static const auto table = navigation_table();
  auto* starting = made<NavigationArguments>(&table, "NavigationStarting");
  starting->uri = uri;
  starting->by_user = by_user ? TRUE : FALSE;
  // Keeps by as a bare pointer; the callers pass string literals, which live as long as the
  // program.
  starting->outcome = [starting, by] {
    return ",\"uri\":" + quoted(narrow(starting->uri)) + ",\"by\":" + quoted(by) +
           ",\"cancelled\":" + boolean(starting->cancel != FALSE);
  };
  // raise_with gives up one reference, and cancel is read after it, so a second one is held until
  // then.
  add_ref(starting);
  raise_with<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2NavigationStartingEventArgs>(
      view->registrations, view->as_view(), starting);
  const bool cancelled = starting->cancel != FALSE;
  release(starting);
  // A cancelled navigation leaves the source as it was and raises neither ContentLoading nor a
  // request for the document.
  if (cancelled) return;
  // Changed before the next two events, so a handler that asks for get_Source during them gets the
  // new address. During NavigationStarting it still got the old one.
  view->source = uri;
  static const auto loading_table = content_loading_table();
  auto* loading = made<Arguments>(&loading_table, "ContentLoading");
  raise_with<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2ContentLoadingEventArgs>(view->registrations,
                                                                                            view->as_view(), loading);
  // The page itself is requested like any other resource, so the host's answer to it, or a missing
  // filter, ends up in the log.
  serve(view, uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
}

}  // namespace

// ---- The view's own table ------------------------------------------------------

namespace {

ICoreWebView2_11Vtbl view_table() {
  auto table = unimplemented<2, ICoreWebView2_11Vtbl>();
  table.get_Settings = [](ICoreWebView2_11* self, ICoreWebView2Settings** settings) -> HRESULT {
    called("ICoreWebView2.get_Settings");
    auto* view = reinterpret_cast<View*>(self);
    add_ref(view->settings);
    *settings = reinterpret_cast<ICoreWebView2Settings*>(view->settings);
    return S_OK;
  };
  table.get_Source = [](ICoreWebView2_11* self, LPWSTR* uri) -> HRESULT {
    called("ICoreWebView2.get_Source");
    *uri = task_string(reinterpret_cast<View*>(self)->source);
    return S_OK;
  };
  table.Navigate = [](ICoreWebView2_11* self, LPCWSTR uri) -> HRESULT {
    called("ICoreWebView2.Navigate", ",\"uri\":" + quoted(narrow(uri)));
    auto* view = reinterpret_cast<View*>(self);
    // The navigation is posted, so the host's call returns before its handlers run, as with the
    // real view. The address is copied because the caller's string may be gone by then.
    post([view, target = std::wstring(uri)] { navigate(view, target, false, "host"); });
    return S_OK;
  };
  table.Reload = [](ICoreWebView2_11* self) -> HRESULT {
    called("ICoreWebView2.Reload");
    auto* view = reinterpret_cast<View*>(self);
    // The source is read when the task runs, so a navigation that came due in between is the one
    // reloaded.
    post([view] { navigate(view, view->source, false, "reload"); });
    return S_OK;
  };
  table.AddScriptToExecuteOnDocumentCreated =
      [](ICoreWebView2_11* self, LPCWSTR script,
         ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
    called("ICoreWebView2.AddScriptToExecuteOnDocumentCreated",
           ",\"script\":" + quoted(narrow(script)) + ",\"handler\":" + boolean(handler != nullptr));
    auto* view = reinterpret_cast<View*>(self);
    // The script is kept but not run; in this table the list just supplies the number for the id.
    view->scripts.emplace_back(script);
    // The completion handler is optional, and without one there is nothing to post.
    if (handler == nullptr) return S_OK;
    auto* unknown = reinterpret_cast<IUnknown*>(handler);
    if (!survives_probe(unknown, "the script's completion handler")) return S_OK;
    unknown->lpVtbl->AddRef(unknown);
    // Counted after the script was added, so the first id is "script-1".
    const std::wstring id = L"script-" + std::to_wstring(view->scripts.size());
    // The handler is called after the host's call has returned, with the reference taken above
    // keeping it alive until then. The id is captured by value, so its characters stay valid
    // during Invoke.
    post([handler, unknown, id] {
      emit("{\"event\":\"ScriptAdded\"}");
      handler->lpVtbl->Invoke(handler, S_OK, id.c_str());
      release_handler(unknown, "the script's completion handler");
    });
    return S_OK;
  };
  table.PostWebMessageAsJson = [](ICoreWebView2_11* self, LPCWSTR json) -> HRESULT {
    // The log also gives the address the view shows at this moment, so a test can tell which page
    // would have received the message.
    called("ICoreWebView2.PostWebMessageAsJson", ",\"json\":" + quoted(narrow(json)) + ",\"source\":" +
                                                     quoted(narrow(reinterpret_cast<View*>(self)->source)));
    return S_OK;
  };
  table.PostWebMessageAsString = [](ICoreWebView2_11* self, LPCWSTR text) -> HRESULT {
    called("ICoreWebView2.PostWebMessageAsString", ",\"text\":" + quoted(narrow(text)) + ",\"source\":" +
                                                       quoted(narrow(reinterpret_cast<View*>(self)->source)));
    return S_OK;
  };
  table.AddWebResourceRequestedFilter = [](ICoreWebView2_11* self, LPCWSTR uri,
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    called("ICoreWebView2.AddWebResourceRequestedFilter",
           ",\"uri\":" + quoted(narrow(uri)) + ",\"context\":" + std::to_string(context));
    // The context is logged but takes no part in the matching: filtered compares the address
    // alone.
    reinterpret_cast<View*>(self)->filters.emplace_back(uri);
    return S_OK;
  };
  table.get_BrowserProcessId = [](ICoreWebView2_11*, UINT32* id) -> HRESULT {
    *id = 4242;
    return S_OK;
  };
  table.Stop = [](ICoreWebView2_11*) -> HRESULT {
    called("ICoreWebView2.Stop");
    return S_OK;
  };
// The index must be the position of the same name in View::kEvents. The parentheses around the
// template arguments keep their comma from splitting the argument of SLOT.
#define EVENT(Name, Index)                            \
  SLOT(table, add_##Name, (&add_event<View, Index>)); \
  SLOT(table, remove_##Name, (&remove_event<View, Index>))
  EVENT(NavigationStarting, 0);
  EVENT(ContentLoading, 1);
  EVENT(SourceChanged, 2);
  EVENT(HistoryChanged, 3);
  EVENT(NavigationCompleted, 4);
  EVENT(FrameNavigationStarting, 5);
  EVENT(FrameNavigationCompleted, 6);
  EVENT(ScriptDialogOpening, 7);
  EVENT(PermissionRequested, 8);
  EVENT(ProcessFailed, 9);
  EVENT(WebMessageReceived, 10);
  EVENT(NewWindowRequested, 11);
  EVENT(DocumentTitleChanged, 12);
  EVENT(ContainsFullScreenElementChanged, 13);
  EVENT(WebResourceRequested, 14);
  EVENT(WindowCloseRequested, 15);
  EVENT(DownloadStarting, 16);
  EVENT(ContextMenuRequested, 17);
  EVENT(DOMContentLoaded, 18);
  EVENT(WebResourceResponseReceived, 19);
  EVENT(FrameCreated, 20);
  EVENT(IsDocumentPlayingAudioChanged, 21);
  EVENT(IsMutedChanged, 22);
  EVENT(IsDefaultDownloadDialogOpenChanged, 23);
  EVENT(BasicAuthenticationRequested, 24);
  EVENT(ClientCertificateRequested, 25);
#undef EVENT
  return table;
}

ICoreWebView2ControllerVtbl controller_table() {
  auto table = unimplemented<1, ICoreWebView2ControllerVtbl>();
  table.get_CoreWebView2 = [](ICoreWebView2Controller* self, ICoreWebView2** view) -> HRESULT {
    called("ICoreWebView2Controller.get_CoreWebView2");
    auto* controller = reinterpret_cast<Controller*>(self);
    // The host gets a reference of its own beside the controller's, so it has to release the view
    // separately.
    add_ref(controller->view);
    *view = controller->view->as_view();
    return S_OK;
  };
  table.put_Bounds = [](ICoreWebView2Controller*, RECT bounds) -> HRESULT {
    // A rectangle's right and bottom edges lie just outside it, so the plain differences are the
    // size in pixels.
    called("ICoreWebView2Controller.put_Bounds", ",\"width\":" + std::to_string(bounds.right - bounds.left) +
                                                     ",\"height\":" + std::to_string(bounds.bottom - bounds.top));
    return S_OK;
  };
  table.put_IsVisible = [](ICoreWebView2Controller*, BOOL visible) -> HRESULT {
    called("ICoreWebView2Controller.put_IsVisible", ",\"value\":" + boolean(visible != FALSE));
    return S_OK;
  };
  table.MoveFocus = [](ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
    called("ICoreWebView2Controller.MoveFocus", ",\"reason\":" + std::to_string(reason));
    return S_OK;
  };
  table.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller*) -> HRESULT {
    called("ICoreWebView2Controller.NotifyParentWindowPositionChanged");
    return S_OK;
  };
  table.Close = [](ICoreWebView2Controller* self) -> HRESULT {
    called("ICoreWebView2Controller.Close");
    View* view = reinterpret_cast<Controller*>(self)->view;
    // Closing again is logged but changes nothing, so the handlers are released once.
    if (view->closed) return S_OK;
    // Set before the handlers are released, so code running while they are destroyed already finds
    // the view closed.
    view->closed = true;
    // With a newer view made in the meantime, closing this one must not take that one away from
    // the test's commands.
    if (current_view == view) current_view = nullptr;
    // Gives back the references on the view's handlers and then on the controller's own. The
    // "released" lines this writes show whether the host still held them.
    view->registrations.release_all();
    reinterpret_cast<Controller*>(self)->registrations.release_all();
    return S_OK;
  };
#define EVENT(Name, Index)                                  \
  SLOT(table, add_##Name, (&add_event<Controller, Index>)); \
  SLOT(table, remove_##Name, (&remove_event<Controller, Index>))
  EVENT(ZoomFactorChanged, 0);
  EVENT(MoveFocusRequested, 1);
  EVENT(GotFocus, 2);
  EVENT(LostFocus, 3);
  EVENT(AcceleratorKeyPressed, 4);
#undef EVENT
  return table;
}

ICoreWebView2WebResourceResponseVtbl response_table() {
  return unimplemented<6, ICoreWebView2WebResourceResponseVtbl>();
}

Controller* make_controller(Environment* environment) {
  // Built at the first call and shared by the controllers made later, each of which gets a view
  // and settings of its own.
  static const auto settings_vtable = settings_table();
  static const auto view_vtable = view_table();
  static const auto controller_vtable = controller_table();
  // The first reference of the settings passes to the view, and that of the view to the
  // controller.
  auto* settings = new Settings;
  settings->vtable = &settings_vtable;
  settings->interfaces = &kSettingsIds;
  auto* view = new View;
  view->vtable = &view_vtable;
  view->interfaces = &kViewIds;
  view->environment = environment;
  view->settings = settings;
  auto* controller = new Controller;
  controller->vtable = &controller_vtable;
  controller->interfaces = &kControllerIds;
  controller->view = view;
  // From here on the test's commands go to this view, even if an older one is still open.
  current_view = view;
  return controller;
}

// Hands `made` (or nothing) to a completion handler later, on this thread,
// then gives back the stand-in's references.
template <class Handler, class Made>
HRESULT complete_later(Handler* handler, const std::string& what, std::function<std::pair<HRESULT, Made*>()> make) {
  if (handler == nullptr) return E_POINTER;
  auto* unknown = reinterpret_cast<IUnknown*>(handler);
  // The probe has reported the fault and freed the handler, so nothing is posted; the host sees
  // success but is not called back.
  if (!survives_probe(unknown, what)) return S_OK;
  unknown->lpVtbl->AddRef(unknown);
  // The object is made inside the task and not now, so the host cannot come across it before its
  // handler runs, and the outcome is chosen at that time.
  post([handler, unknown, what, make = std::move(make)] {
    const auto [result, object] = make();
    // Printed as an unsigned number: E_FAIL, 0x80004005, reads 2147500037 and not a negative
    // value.
    emit("{\"event\":\"completing\",\"what\":" + quoted(what) +
         ",\"result\":" + std::to_string(static_cast<unsigned long>(result)) + "}");
    handler->lpVtbl->Invoke(handler, result, object);
    // Invoke does not pass ownership on. A host that wants to keep the object must have added a
    // reference while it was called; otherwise the count goes from 1 to 0 here.
    if (object != nullptr) release(object);
    release_handler(unknown, what);
  });
  return S_OK;
}

ICoreWebView2Environment11Vtbl environment_table() {
  auto table = unimplemented<0, ICoreWebView2Environment11Vtbl>();
  table.CreateCoreWebView2Controller =
      [](ICoreWebView2Environment11* self, HWND parent,
         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
    // Logs whether the parent is a live window at the time of the call, so a host that passes none
    // or a destroyed one shows up as false.
    called("ICoreWebView2Environment.CreateCoreWebView2Controller",
           ",\"parent\":" + boolean(parent != nullptr && ::IsWindow(parent)));
    auto* environment = reinterpret_cast<Environment*>(self);
    return complete_later<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>(
        handler, "the controller's completion handler", [environment] {
          // On a failing result no controller is made, so current_view stays as it was and the
          // handler gets null along with the code.
          const HRESULT result = chosen_outcome("controller");
          ICoreWebView2Controller* controller =
              FAILED(result) ? nullptr : reinterpret_cast<ICoreWebView2Controller*>(make_controller(environment));
          return std::make_pair(result, controller);
        });
  };
  table.CreateWebResourceResponse = [](ICoreWebView2Environment11*, IStream* content, int status, LPCWSTR reason,
                                       LPCWSTR headers, ICoreWebView2WebResourceResponse** out) -> HRESULT {
    called("ICoreWebView2Environment.CreateWebResourceResponse", ",\"status\":" + std::to_string(status));
    static const auto response_vtable = response_table();
    auto* response = new Response;
    response->vtable = &response_vtable;
    // The stream is used when the outcome is reported, which may be long after the host released
    // its own reference, so one is taken here.
    if (content != nullptr) content->lpVtbl->AddRef(content);
    response->body = content;
    response->status = status;
    // Both texts may be null and then count as empty, since a string cannot be built from a null
    // pointer.
    response->reason = narrow(reason != nullptr ? reason : L"");
    response->headers = narrow(headers != nullptr ? headers : L"");
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
    return S_OK;
  };
  table.get_BrowserVersionString = [](ICoreWebView2Environment11*, LPWSTR* version) -> HRESULT {
    *version = task_string(L"0.0.0.0 stand-in");
    return S_OK;
  };
  table.get_FailureReportFolderPath = [](ICoreWebView2Environment11*, LPWSTR* path) -> HRESULT {
    called("ICoreWebView2Environment.get_FailureReportFolderPath");
    const char* folder = std::getenv("TESSERA_WEBVIEW2_STANDIN_REPORTS");
    *path = task_string(widen(folder != nullptr ? folder : ""));
    return S_OK;
  };
// As in view_table, the index has to match the position in kEvents, here that of Environment.
#define EVENT(Name, Index)                                   \
  SLOT(table, add_##Name, (&add_event<Environment, Index>)); \
  SLOT(table, remove_##Name, (&remove_event<Environment, Index>))
  EVENT(NewBrowserVersionAvailable, 0);
  EVENT(BrowserProcessExited, 1);
  EVENT(ProcessInfosChanged, 2);
#undef EVENT
  return table;
}

// The environment made last. It is not cleared when a view closes, so "browser-exited" can still
// be raised then.
Environment* current_environment = nullptr;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Includes the position just past the end, so a trailing separator yields a last empty part:
  // "a," gives "a" and "". An empty text gives one empty part.
  while (start <= text.size()) {
    const std::size_t end = text.find(separator, start);
    // Without a further separator end is npos, and the count is then larger than what is left;
    // substr cuts it to the rest of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

HRESULT create_environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return complete_later<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ICoreWebView2Environment>(
      handler, "the environment's completion handler", [] {
        static const auto table = environment_table();
        // Chosen when the task runs. After a failure current_environment keeps its earlier value.
        const HRESULT result = chosen_outcome("environment");
        // The cast gives both returns the same pair type, which the deduced return type of the
        // lambda needs.
        if (FAILED(result)) return std::make_pair(result, static_cast<ICoreWebView2Environment*>(nullptr));
        auto* environment = new Environment;
        environment->vtable = &table;
        environment->interfaces = &kEnvironmentIds;
        current_environment = environment;
        return std::make_pair(S_OK, reinterpret_cast<ICoreWebView2Environment*>(environment));
      });
}

void run_command(const std::vector<std::string>& fields) {
  // The fields must hold at least the verb; an empty list may not be passed.
  const std::string& verb = fields[0];
  // A missing field reads as an empty text, so a command may leave out trailing ones: a flag then
  // counts as not set and a number as 0.
  const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  View* view = current_view;
  if (verb == "browser-exited") {
    // Environment-wide; works with or without a view.
    if (current_environment == nullptr) return fault("browser-exited without an environment");
    emit("{\"event\":\"BrowserProcessExited\"}");
    // The handlers get null in place of the event's arguments, so a host must not read them for
    // this event.
    current_environment->registrations.raise<ICoreWebView2BrowserProcessExitedEventHandler>(
        "BrowserProcessExited", reinterpret_cast<ICoreWebView2Environment*>(current_environment),
        static_cast<ICoreWebView2BrowserProcessExitedEventArgs*>(nullptr));
    return;
  }
  // Checked once for the commands below, which all use the view. After Close, or before the
  // controller is made, they end in a fault.
  if (view == nullptr) return fault("the test asked for " + verb + " while no view exists");
  if (verb == "navigate") {
    // Runs at once and not as a posted task, unlike the host's own Navigate. A second field of "1"
    // marks it as started by the user.
    navigate(view, widen(field(1)), field(2) == "1", "page");
  } else if (verb == "request") {
    serve(view, widen(field(1)), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT);
  } else if (verb == "set-source") {
    // Changes the address without raising navigation events, so a test can bring about a source
    // that the host was not told of.
    view->source = widen(field(1));
    emit("{\"event\":\"source-set\"}");
  } else if (verb == "message") {
    static const auto table = message_table();
    auto* arguments = made<MessageArguments>(&table, "WebMessageReceived");
    arguments->source = widen(field(1));
    arguments->text = widen(field(2));
    raise_with<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2WebMessageReceivedEventArgs>(
        view->registrations, view->as_view(), arguments);
  } else if (verb == "new-window") {
    static const auto table = new_window_table();
    auto* arguments = made<NewWindowArguments>(&table, "NewWindowRequested");
    arguments->uri = widen(field(1));
    arguments->by_user = field(2) == "1";
    // Runs when the event is reported, so it shows the host's last word even if that came through
    // a deferral.
    arguments->outcome = [arguments] {
      return ",\"uri\":" + quoted(narrow(arguments->uri)) + ",\"handled\":" + boolean(arguments->handled != FALSE) +
             ",\"newWindow\":" + boolean(arguments->new_window);
    };
    raise_with<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2NewWindowRequestedEventArgs>(
        view->registrations, view->as_view(), arguments);
  } else if (verb == "permission") {
    static const auto table = permission_table();
    auto* arguments = made<PermissionArguments>(&table, "PermissionRequested");
    // The kind is given as the number of the enum value; text that is no number reads as 0.
    arguments->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(std::atoi(field(1).c_str()));
    arguments->uri = widen(field(2));
    arguments->outcome = [arguments] {
      return ",\"kind\":" + std::to_string(arguments->kind) + ",\"state\":" + std::to_string(arguments->state);
    };
    raise_with<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2PermissionRequestedEventArgs>(
        view->registrations, view->as_view(), arguments);
  } else if (verb == "download") {
    static const auto table = download_table();
    auto* arguments = made<DownloadArguments>(&table, "DownloadStarting");
    // The path proposed to the host; the report shows it again, changed or not.
    arguments->path = widen(field(1));
    arguments->outcome = [arguments] {
      return ",\"cancel\":" + boolean(arguments->cancel != FALSE) +
             ",\"handled\":" + boolean(arguments->handled != FALSE) + ",\"path\":" + quoted(narrow(arguments->path));
    };
    raise_with<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2DownloadStartingEventArgs>(
        view->registrations, view->as_view(), arguments);
  } else if (verb == "context-menu") {
    // Items as name:kind, comma-separated.
    static const auto item_table = menu_item_table();
    static const auto items_table = menu_items_table();
    static const auto table = context_menu_table();
    auto* items = new ContextMenuItems;
    items->vtable = &items_table;
    for (const std::string& entry : split(field(1), ',')) {
      // Splitting an empty field gives one empty entry; skipping it leaves a menu without items.
      if (entry.empty()) continue;
      const std::size_t colon = entry.find(':');
      auto* item = new ContextMenuItem;
      item->vtable = &item_table;
      // "copy:0" gives the name "copy" and kind 0. Without a colon the position is npos: the name
      // is then the whole entry, and npos + 1 wraps to 0, so the number is read from the name
      // itself, which gives 0 for a word.
      item->name = widen(entry.substr(0, colon));
      item->kind = static_cast<COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND>(std::atoi(entry.substr(colon + 1).c_str()));
      items->items.push_back(item);
    }
    auto* arguments = made<ContextMenuArguments>(&table, "ContextMenuRequested");
    arguments->items = items;
    arguments->outcome = [arguments] {
      std::string kept = "[";
      // Lists what the host left in the collection, in menu order and in the name:kind form of the
      // command, so a test can compare the two.
      for (const ContextMenuItem* item : arguments->items->items) {
        // The opening bracket alone has size 1, so a comma goes in from the second item on.
        kept += (kept.size() > 1 ? "," : "") + quoted(narrow(item->name) + ":" + std::to_string(item->kind));
      }
      return ",\"items\":" + kept + "],\"handled\":" + boolean(arguments->handled != FALSE);
    };
    raise_with<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2ContextMenuRequestedEventArgs>(
        view->registrations, view->as_view(), arguments);
  } else if (verb == "process-failed") {
    static const auto table = process_failed_table();
    auto* arguments = made<ProcessFailedArguments>(&table, "ProcessFailed");
    // The host asks these arguments for their second version to learn more than the kind, so they
    // need a list of ids; the default one would refuse that query.
    arguments->interfaces = &kProcessFailedIds;
    arguments->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(std::atoi(field(1).c_str()));
    raise_with<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2ProcessFailedEventArgs>(view->registrations,
                                                                                            view->as_view(), arguments);
  } else {
    // A misspelled command is reported as a fault, so a test cannot pass by having done nothing.
    fault("unknown command " + verb);
  }
}

}  // namespace standin
