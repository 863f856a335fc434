// Feeds arbitrary text to both decoding stages of a backup import: the backup
// text as a user might pick any file, and the decrypted package. Opening a
// payload costs a full key derivation, so the cipher step is exercised with a
// fixed key instead, which keeps the length checks and tag handling in play.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/codec.h"
#include "vault/backup.h"
#include "vault/payload_cipher.h"

namespace {

const tessera::VaultKey& fixed_key() {
  static const tessera::VaultKey key;
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto payload = tessera::decode_backup_text(text)) {
    // Anything accepted must survive the writer unchanged in meaning.
    auto again = tessera::decode_backup_text(tessera::json_encode(*payload, tessera::JsonStyle::Pretty));
    if (!again || !(*again == *payload)) std::abort();
    auto opened = tessera::open_payload(fixed_key().key.span(), *payload);
    if (opened) std::abort();  // a random tag never authenticates under the zero key
  }
  if (auto groups = tessera::decode_backup_package(text)) {
    const tessera::ExportPackage package{1, *groups};
    auto again = tessera::decode_backup_package(tessera::json_encode(package, tessera::JsonStyle::Compact));
    if (!again || !(*again == *groups)) std::abort();
  }
  return 0;
}
