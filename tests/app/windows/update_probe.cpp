// Runs the desktop program's update client (WinHTTP, minisign, the staged
// installer and its silent run) outside the web view, for the update tests
// under wine, and prints what the page would receive as JSON lines:
//
//   update_probe trust CA.der                       the CA into the user's Root store
//   update_probe check ENDPOINT PUBKEY VERSION      {"offer": …} or {"offer": null}
//   update_probe install ENDPOINT PUBKEY VERSION INSTALLER
//                                                   {"event": …} lines, then {"done": …}
//   update_probe /S                                 acting as the installer: leaves
//                                                   "installed" beside itself, exits 0
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/update/silent_installer.h"
#include "app/update/update_client.h"
#include "app/win32/wide_text.h"
#include "json/writer.h"

namespace {

using tessera::UpdateClient;

// The main thread's queue: what the program's message loop does for the client.
struct Loop {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<UpdateClient::Task> tasks;
  bool done = false;

  UpdateClient::Poster poster() {
    return [this](UpdateClient::Task task) {
      std::lock_guard guard(lock);
      tasks.push_back(std::move(task));
      changed.notify_one();
    };
  }
  void run() {
    std::unique_lock guard(lock);
    while (!done) {
      changed.wait(guard, [this] { return done || !tasks.empty(); });
      while (!tasks.empty()) {
        UpdateClient::Task task = std::move(tasks.front());
        tasks.pop_front();
        guard.unlock();
        task();
        guard.lock();
      }
    }
  }
  void finish() { done = true; }  // called from a task, on the loop's thread
};

void print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string json_text(const std::string& text) {
  tessera::JsonWriter writer;
  writer.string_value(text);
  return writer.take_text();
}

int trust(const std::wstring& file) {
  std::ifstream input(std::filesystem::path(file), std::ios::binary);
  const std::vector<BYTE> der((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  const bool added = store != nullptr && ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                                            static_cast<DWORD>(der.size()),
                                                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (store != nullptr) ::CertCloseStore(store, 0);
  print(added ? "{\"trusted\": true}" : "{\"trusted\": false}");
  return added ? 0 : 1;
}

// Leaves a mark holding the arguments it was given after its own name, as
// the command line spells them (NSIS reads /D= from the raw line).
int act_as_installer() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring marker(self);
  marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"installed";
  const std::wstring line = ::GetCommandLineW();
  const std::size_t options = line.find(L" /S");
  std::ofstream(std::filesystem::path(marker), std::ios::binary)
      << tessera::win32::narrow(options == std::wstring::npos ? line : line.substr(options + 1));
  return 0;
}

tessera::AppConfig configure(const std::string& endpoint, const std::string& key) {
  tessera::ConfigOverrides overrides;
  overrides.update_endpoint = endpoint;
  overrides.update_public_key = key;
  auto config = tessera::assemble_app_config(overrides);
  if (!config) {
    print("{\"config\": " + json_text(config.error()) + "}");
    std::exit(2);
  }
  return std::move(*config);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tessera::win32::narrow(argv[i]));
  if (!args.empty() && args[0] == "/S") return act_as_installer();
  if (args.size() == 2 && args[0] == "trust") return trust(argv[2]);
  const bool install = args.size() == 5 && args[0] == "install";
  if (!install && !(args.size() == 4 && args[0] == "check")) {
    print("usage: update_probe trust CA.der | check ENDPOINT PUBKEY VERSION | install ENDPOINT PUBKEY VERSION FILE");
    return 2;
  }
  const tessera::AppConfig config = configure(args[1], args[2]);
  Loop loop;
  const std::filesystem::path installer = install ? std::filesystem::path(argv[5]) : std::filesystem::path();
  UpdateClient client(config.update, tessera::UpdateEnvironment{args[3], "windows-x86_64", installer, ""},
                      loop.poster());
  // Installs into the folder the installer was downloaded to, as the
  // program installs into its own.
  client.set_installed_runner([](const std::filesystem::path& file, const tessera::Blake2b512Digest& digest) {
    return tessera::run_silent_installer(file, file.parent_path(), digest);
  });
  client.check([&](tessera::Expected<std::optional<tessera::UpdateOffer>, std::string> offer) {
    if (!offer) {
      print("{\"failed\": " + json_text(offer.error()) + "}");
      return loop.finish();
    }
    print("{\"offer\": " + (*offer ? tessera::offer_json(**offer) : std::string("null")) + "}");
    if (!install || !*offer) return loop.finish();
    client.download_and_install(
        (*offer)->rid,
        [](const tessera::DownloadEvent& event) { print("{\"event\": " + tessera::download_event_json(event) + "}"); },
        [&](tessera::Expected<void, std::string> outcome) {
          print(outcome ? "{\"done\": true}" : "{\"failed\": " + json_text(outcome.error()) + "}");
          loop.finish();
        });
  });
  loop.run();
  return 0;
}
