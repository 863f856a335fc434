#include "vault/group_store.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "core/base64.h"
#include "core/byte_view.h"
#include "core/random.h"
#include "json/codec.h"
#include "json/group_list_text.h"
#include "vault/kdf/kdf.h"
#include "vault/messages.h"
#include "vault/payload_cipher.h"
#include "vault/starter_data.h"
#include "vault/storage.h"
#include "vault/verifier.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

Result<fs::path> data_file() {
  auto folder = data_dir();
  if (!folder) return folder;
  return *folder / kDataFile;
}

// The payload stored at the path, or nothing when there is no file.
Result<std::optional<EncryptedPayload>> read_payload(const fs::path& path) {
  auto exists = file_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (!*exists) return std::optional<EncryptedPayload>();
  auto text = read_file(path);
  if (!text) return forward_error(std::move(text));
  auto payload = json_decode<EncryptedPayload>(*text);
  if (!payload) return unexpected(VaultError::json(std::move(payload).error()));
  return std::optional<EncryptedPayload>(std::move(*payload));
}

WipedString compact_group_list(const std::vector<Group>& groups) {
  return json_encode_wiped(groups, JsonStyle::Compact);
}

// The buffer in which data.enc's text is built, kept from one write to the
// next: a vault's text runs to tens of megabytes, and fresh memory for it on
// every save costs the kernel more (mapping and zeroing new pages) than
// ciphering it. Whoever holds a SealedText has the buffer to itself; the
// text is wiped when they let go, its pages (locked, left out of dumps, as
// every vault-sized wiping buffer's) kept. Once built it holds only
// data.enc's text: the plaintext is sealed and encoded over where it was
// written.
class SealedText {
 public:
  SealedText() : lock_(mutex()) {}
  SealedText(SealedText&&) noexcept = default;
  SealedText& operator=(SealedText&&) = delete;
  SealedText(const SealedText&) = delete;
  SealedText& operator=(const SealedText&) = delete;
  ~SealedText() {
    if (lock_.owns_lock()) OPENSSL_cleanse(kept().data(), kept().size());
  }

  // The buffer, `size` bytes long. One far larger than that (a vault that
  // shrank) is given back first.
  std::span<char> sized(std::size_t size) {
    WipedString& text = kept();
    if (text.capacity() > 2 * size + kSlack) WipedString().swap(text);
    text.resize(size);
    return text;
  }
  operator std::string_view() const { return kept(); }  // NOLINT(google-explicit-constructor)

 private:
  static constexpr std::size_t kSlack = std::size_t{1} << 20;
  static std::mutex& mutex() {
    static std::mutex guard;
    return guard;
  }
  static WipedString& kept() {
    static WipedString text;
    return text;
  }
  std::unique_lock<std::mutex> lock_;
};

// data.enc's whole text, built in one buffer of its final size: the group
// list is written in its compact form where its ciphertext's Base64 ends,
// sealed there, and encoded to Base64 over itself front to back. No other
// copy of the plaintext is made, and the buffer is wiped when let go.
// `write_plain` writes the compact group list, `plain` bytes long, into the
// span it is given.
template <class WritePlain>
Result<SealedText> sealed_text(const VaultKey& key, std::size_t plain, WritePlain write_plain) {
  std::array<std::uint8_t, kNonceSize> nonce{};
  if (auto drawn = fill_random(nonce); !drawn) return forward_error(std::move(drawn));
  if (auto fits = check_plaintext_size(plain); !fits) return forward_error(std::move(fits));

  // The payload's pretty text with an empty ciphertext, cut between its
  // quotes: the ciphertext is the last member and Base64 needs no escapes.
  const std::string frame =
      json_encode(EncryptedPayload{1, base64_encode(key.salt.span()), base64_encode(nonce), {}}, JsonStyle::Pretty);
  const std::size_t cut = frame.rfind("\"\"") + 1;
  const std::size_t sealed = plain + kTagSize;
  const std::size_t encoded = base64_length(sealed);

  SealedText result;
  const std::span<char> text = result.sized(cut + encoded + (frame.size() - cut));
  std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut), text.begin());
  std::copy(frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end(),
            text.begin() + static_cast<std::ptrdiff_t>(cut + encoded));
  const std::span<char> region = text.subspan(cut, encoded);
  const std::span<char> placed = region.last(sealed);
  if (!write_plain(placed.first(plain))) return unexpected(VaultError::other(messages::kCipherFailed));
  const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(placed.data()), placed.size());
  if (auto done = seal_in_place(key.key.span(), nonce, bytes); !done) return forward_error(std::move(done));
  base64_encode_in_place(region, sealed);
  return result;
}

Result<SealedText> sealed_text(const VaultKey& key, const std::vector<Group>& groups) {
  return sealed_text(key, json_compact_size(groups),
                     [&groups](std::span<char> room) { return json_write_compact(groups, room); });
}

Result<SealedText> sealed_text(const VaultKey& key, const GroupListText& groups) {
  return sealed_text(key, groups.compact_size(),
                     [&groups](std::span<char> room) { return groups.write_compact(room); });
}

// The group list's compact text, as get_groups answers it.
template <class Text>
Text compact_text(const GroupListText& groups) {
  Text text(groups.compact_size(), '\0');
  groups.write_compact(text);
  return text;
}

// Opens data.enc's payload with the key and decodes its groups; the
// payload's ciphertext is used up.
Result<std::vector<Group>> open_group_list(std::span<const std::uint8_t, kKeySize> key, EncryptedPayload& payload) {
  auto plaintext = open_payload_taking(key, payload);
  if (!plaintext) return forward_error(std::move(plaintext));
  return decode_group_list(*plaintext);
}

// A text that may come to hold a plaintext, wiped whole when it goes.
class WipedOnRelease {
 public:
  explicit WipedOnRelease(std::string& text) : text_(text) {}
  WipedOnRelease(const WipedOnRelease&) = delete;
  WipedOnRelease& operator=(const WipedOnRelease&) = delete;
  ~WipedOnRelease() { wipe_before_release(text_); }

 private:
  std::string& text_;
};

bool lies_within(const std::string& whole, std::string_view part) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// `whole` cut down to `part`, one of its own ranges, without a new buffer:
// the bytes it held besides are wiped.
std::string text_taken_from(std::string& whole, std::string_view part) {
  const std::size_t size = part.size();
  std::memmove(whole.data(), part.data(), size);
  OPENSSL_cleanse(whole.data() + size, whole.size() - size);
  whole.resize(size);
  return std::move(whole);
}

// Opens a payload read with json_decode_payload_in_text from `contents` and
// hands the plaintext to `use`: within `contents` when the ciphertext was
// left there, otherwise in a wiping buffer of its own.
template <class Use>
auto open_in_text(std::span<const std::uint8_t, kKeySize> key, PayloadInText& payload, std::string& contents, Use use)
    -> decltype(use(std::span<const std::uint8_t>())) {
  if (!payload.ciphertext_in_text) {
    auto plaintext = open_payload_taking(key, payload.payload);
    if (!plaintext) return forward_error(std::move(plaintext));
    return use(*plaintext);
  }
  auto plaintext = open_payload_within(
      key, payload.payload, std::span<char>(contents.data() + payload.ciphertext_offset, payload.ciphertext_size));
  if (!plaintext) return forward_error(std::move(plaintext));
  return use(*plaintext);
}

// A data.enc that names another well-formed salt was sealed under another
// key since the session's key was made. A damaged one says nothing about
// that and may be replaced by the session that unlocked it.
bool rekeyed_since(const VaultKey& key, const EncryptedPayload& payload) {
  auto salt = base64_decode(payload.salt);
  if (!salt || salt->size() != kSaltSize) return false;
  return !std::equal(salt->begin(), salt->end(), key.salt.data());
}

// data.enc's salt sits in its first few lines, ahead of the ciphertext.
constexpr std::size_t kPayloadStart = 4096;

bool names_salt(const VaultKey& key, const std::string& encoded) {
  auto salt = base64_decode(encoded);
  return salt && salt->size() == kSaltSize && std::equal(salt->begin(), salt->end(), key.salt.data());
}

Status check_not_rekeyed(const VaultKey& key, const fs::path& path) {
  auto exists = file_exists(path);
  if (!exists) return forward_error(std::move(exists));
  if (!*exists) return {};
  // A start that names the session's own salt settles it without reading
  // the rest: whether or not the whole file reads, it was not re-keyed.
  // Anything else is looked at whole.
  auto start = platform::read_file_start(path, kPayloadStart);
  if (!start) return unexpected(VaultError::io(start.error()));
  if (auto salt = json_payload_salt_ahead(*start); salt && names_salt(key, *salt)) return {};
  auto text = read_file(path);
  if (!text) return forward_error(std::move(text));
  auto payload = json_decode<EncryptedPayload>(*text);
  if (payload && rekeyed_since(key, *payload)) return unexpected(VaultError::session_invalid());
  return {};
}

// How much of data.enc's two ends tells one file from another: its start
// holds version, salt and nonce, its last bytes the cipher's tag (as
// Base64, before the closing quote and brace).
constexpr std::size_t kMarkHead = kPayloadStart;
constexpr std::size_t kMarkTail = 64;

Result<std::optional<DataMark>> current_data_mark(const fs::path& path) {
  auto ends = platform::read_file_ends(path, kMarkHead, kMarkTail);
  if (!ends) return unexpected(VaultError::io(ends.error()));
  if (!*ends) return std::optional<DataMark>();
  return std::optional<DataMark>(DataMark{(*ends)->size, std::move((*ends)->head), std::move((*ends)->tail)});
}

// data.enc's salt, when the file names one that can be derived from.
Status check_salt(const EncryptedPayload& payload) {
  auto salt = base64_decode(payload.salt);
  if (!salt) return unexpected(VaultError::crypto(messages::kSaltUndecodable + salt.error()));
  if (salt->size() != kSaltSize) return unexpected(VaultError::crypto(messages::kBadSaltLength));
  return {};
}

// Gives the unreadable data.enc a name of its own in the folder before it
// is replaced: it may be sealed under another password that opens it later.
// A name already taken is never reused.
Status keep_unreadable_aside(const fs::path& path) {
  const std::string base = unreadable_data_name(std::chrono::system_clock::now());
  for (int attempt = 1;; ++attempt) {
    const fs::path aside = path.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
    auto taken = file_exists(aside);
    if (!taken) return forward_error(std::move(taken));
    if (*taken) continue;
    if (auto kept = platform::keep_under_second_name(path, aside); !kept) {
      return unexpected(VaultError::io(kept.error()));
    }
    return {};
  }
}

// Whether a write may replace data.enc under the session's key, and what
// must happen first. Another writer's file (`current` not what the session
// saw) is refused, with the session text when it was sealed under another
// key; an unreadable file the session saw is kept aside.
Status prepare_replacement(const VaultKey& key, const fs::path& path, std::optional<DataSeen>& seen) {
  auto current = current_data_mark(path);
  if (!current) return forward_error(std::move(current));
  if (!*current) return {};
  if (seen && **current == seen->mark) {
    if (seen->unreadable) return keep_unreadable_aside(path);
    return {};
  }
  if (auto same_key = check_not_rekeyed(key, path); !same_key) return same_key;
  if (seen) return unexpected(VaultError::other(messages::kDataChangedElsewhere));
  return {};
}

}  // namespace

DataMark mark_of_data_text(std::string_view text) {
  const std::size_t tail = std::min(text.size(), kMarkTail);
  return {text.size(), std::string(text.substr(0, kMarkHead)), std::string(text.substr(text.size() - tail))};
}

std::string unreadable_data_name(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(kDataFile) + ".unreadable-" + stamp;
}

Status check_data_unchanged(const std::optional<DataSeen>& seen) {
  if (!seen) return {};
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  auto current = current_data_mark(*path);
  if (!current) return forward_error(std::move(current));
  if (*current && **current != seen->mark) return unexpected(VaultError::other(messages::kDataChangedElsewhere));
  return {};
}

Result<std::vector<Group>> decode_group_list(std::span<const std::uint8_t> plaintext) {
  auto groups = json_decode<std::vector<Group>>(text_view(plaintext));
  if (!groups) return unexpected(VaultError::json(std::move(groups).error()));
  return std::move(*groups);
}

Result<WipedString> read_compact_group_list(std::span<const std::uint8_t> plaintext) {
  const std::string_view text = text_view(plaintext);
  auto groups = json_read_group_list(text);
  if (!groups) return unexpected(VaultError::json(std::move(groups).error()));
  if (groups->stands_compact()) return WipedString(text.begin(), text.end());
  return compact_text<WipedString>(*groups);
}

namespace {

template <class Groups>
Status store(const VaultKey& key, const Groups& groups, std::optional<DataSeen>& seen) {
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  if (auto prepared = prepare_replacement(key, *path, seen); !prepared) return prepared;
  auto text = sealed_text(key, groups);
  if (!text) return forward_error(std::move(text));
  if (auto written = write_atomic(*path, *text); !written) return written;
  seen = DataSeen{mark_of_data_text(*text), false};
  return {};
}

}  // namespace

Status store_groups(const VaultKey& key, const std::vector<Group>& groups, std::optional<DataSeen>& seen) {
  return store(key, groups, seen);
}

Status store_groups(const VaultKey& key, const std::vector<Group>& groups) {
  std::optional<DataSeen> none;
  return store(key, groups, none);
}

Status store_group_list(const VaultKey& key, const GroupListText& groups, std::optional<DataSeen>& seen) {
  return store(key, groups, seen);
}

Status rekey_groups(const VaultKey& key, const std::vector<Group>& groups) {
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  auto text = sealed_text(key, groups);
  if (!text) return forward_error(std::move(text));
  return write_atomic(*path, *text);
}

Status rekey_group_text(const VaultKey& key, std::string_view compact, std::optional<DataSeen>* written) {
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  auto text = sealed_text(key, compact.size(), [compact](std::span<char> room) {
    std::copy(compact.begin(), compact.end(), room.begin());
    return room.size() == compact.size();
  });
  if (!text) return forward_error(std::move(text));
  if (auto placed = write_atomic(*path, *text); !placed) return placed;
  if (written != nullptr) *written = DataSeen{mark_of_data_text(*text), false};
  return {};
}

Status create_groups(const VaultKey& key, const std::vector<Group>& groups, std::optional<DataSeen>* written) {
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  auto text = sealed_text(key, groups);
  if (!text) return forward_error(std::move(text));
  if (auto placed = write_new(*path, *text); !placed) return placed;
  if (written != nullptr) *written = DataSeen{mark_of_data_text(*text), false};
  return {};
}

Result<std::vector<Group>> load_groups(const VaultKey& key, const Status& writable, std::optional<DataSeen>* seen) {
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  auto exists = file_exists(*path);
  if (!exists) return forward_error(std::move(exists));
  if (!*exists) {
    if (!writable) return forward_error(Status(writable));
    std::vector<Group> starter = starter_groups();
    if (auto stored = create_groups(key, starter, seen); !stored) return forward_error(std::move(stored));
    return starter;
  }
  auto text = read_file(*path);
  if (!text) return forward_error(std::move(text));
  const DataMark mark = mark_of_data_text(*text);
  Result<std::vector<Group>> groups = [&]() -> Result<std::vector<Group>> {
    auto payload = json_decode<EncryptedPayload>(*text);
    if (!payload) return unexpected(VaultError::json(std::move(payload).error()));
    if (rekeyed_since(key, *payload)) return unexpected(VaultError::session_invalid());
    if (auto salt = check_salt(*payload); !salt) return forward_error(std::move(salt));
    return open_group_list(key.key.span(), *payload);
  }();
  if (seen != nullptr && (groups || groups.error().kind() != VaultError::Kind::SessionInvalid)) {
    *seen = DataSeen{mark, !groups.has_value()};
  }
  return groups;
}

Result<std::string> load_groups_compact(const VaultKey& key, std::optional<OpenedGroups>& opened,
                                        std::optional<DataSeen>& seen, const Status& writable) {
  std::optional<OpenedGroups> taken = std::exchange(opened, std::nullopt);
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  if (taken) {
    auto now = platform::file_stamp(*path);
    // Any doubt about the file (a stat that fails, another stamp) is settled
    // by opening it as usual.
    if (now && *now && **now == taken->stamp) return std::string(taken->compact.data(), taken->compact.size());
  }
  auto exists = file_exists(*path);
  if (!exists) return forward_error(std::move(exists));
  if (!*exists) {
    if (!writable) return forward_error(Status(writable));
    std::vector<Group> starter = starter_groups();
    if (auto stored = create_groups(key, starter, &seen); !stored) return forward_error(std::move(stored));
    return json_encode(starter, JsonStyle::Compact);
  }
  auto contents = read_file(*path);
  if (!contents) return forward_error(std::move(contents));
  // Decoded and opened within the file's own text, which then holds the
  // plaintext: wiped before it goes, whichever way this returns.
  const WipedOnRelease wiped(*contents);
  // Taken before the text is opened over itself. Whether this read fails
  // or not, the page's list now stands for this file.
  seen = DataSeen{mark_of_data_text(*contents), true};
  auto payload = json_decode_payload_in_text(*contents);
  if (!payload) return unexpected(VaultError::json(std::move(payload).error()));
  if (rekeyed_since(key, payload->payload)) {
    seen.reset();
    return unexpected(VaultError::session_invalid());
  }
  if (auto salt = check_salt(payload->payload); !salt) return forward_error(std::move(salt));
  auto groups = open_in_text(key.key.span(), *payload, *contents,
                             [&contents = *contents](std::span<const std::uint8_t> plaintext) -> Result<std::string> {
                               const std::string_view text = text_view(plaintext);
                               auto read = json_read_group_list(text);
                               if (!read) return unexpected(VaultError::json(std::move(read).error()));
                               if (read->stands_compact() && lies_within(contents, text)) {
                                 return text_taken_from(contents, text);
                               }
                               return compact_text<std::string>(*read);
                             });
  if (groups) seen->unreadable = false;
  return groups;
}

Result<std::vector<Group>> load_groups_with_password(std::string_view password) {
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  auto payload = read_payload(*path);
  if (!payload) return forward_error(std::move(payload));
  if (!*payload) {
    std::vector<Group> starter = starter_groups();
    const WipedString plaintext = compact_group_list(starter);
    auto sealed = seal_with_password(password, byte_view(plaintext));
    if (!sealed) return forward_error(std::move(sealed));
    if (auto written = write_new(*path, json_encode(*sealed, JsonStyle::Pretty)); !written) {
      return forward_error(std::move(written));
    }
    return starter;
  }
  auto plaintext = open_with_password(password, **payload);
  if (!plaintext) return forward_error(std::move(plaintext));
  return decode_group_list(*plaintext);
}

Result<std::optional<VaultKey>> key_that_opens_data(std::string_view password) {
  auto path = data_file();
  if (!path) return forward_error(std::move(path));
  auto payload = read_payload(*path);
  if (!payload) return forward_error(std::move(payload));
  if (!*payload) return std::optional<VaultKey>();
  auto salt = base64_decode((*payload)->salt);
  if (!salt) return unexpected(VaultError::crypto(messages::kSaltUndecodable + salt.error()));
  if (salt->size() != kSaltSize) return unexpected(VaultError::crypto(messages::kBadSaltLength));
  std::optional<VaultKey> key(std::in_place);
  std::copy(salt->begin(), salt->end(), key->salt.data());
  key->key = derive_key(byte_view(password), key->salt.span());
  auto plaintext = open_payload(key->key.span(), **payload);
  if (!plaintext) return forward_error(std::move(plaintext));
  if (auto groups = decode_group_list(*plaintext); !groups) return forward_error(std::move(groups));
  return key;
}

Result<VaultKey> open_vault_key(std::string_view password) {
  auto opened = key_that_opens_data(password);
  if (!opened) return forward_error(std::move(opened));
  if (*opened) return std::move(**opened);
  auto made = new_vault_key(password);
  if (!made) return made;
  // On failure the new key goes out of scope here and wipes itself.
  if (auto stored = create_groups(*made, starter_groups()); !stored) return forward_error(std::move(stored));
  return made;
}

}  // namespace tessera
