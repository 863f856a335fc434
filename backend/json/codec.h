#pragma once
// The strict JSON reader and the writer for the vault's records.
//
// Reading faults are English descriptions followed by " at line L column C",
// in the convention users and stored files already know; callers wrap them
// in the VaultError kind their operation reports.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/expected.h"
#include "core/secret.h"
#include "json/records.h"

namespace tessera {

enum class JsonStyle { Compact, Pretty };

template <class T>
using JsonResult = Expected<T, std::string>;

// Decoding, one specialisation per record type:
// Group, std::vector<Group>, AppSettings, PasswordAuthData, EncryptedPayload,
// ExportPackage, std::string (a JSON string value), SecretString and
// std::int64_t.
template <class T>
JsonResult<T> json_decode(std::string_view text);
template <>
JsonResult<Group> json_decode<Group>(std::string_view text);
template <>
JsonResult<std::vector<Group>> json_decode<std::vector<Group>>(std::string_view text);
template <>
JsonResult<AppSettings> json_decode<AppSettings>(std::string_view text);
template <>
JsonResult<PasswordAuthData> json_decode<PasswordAuthData>(std::string_view text);
template <>
JsonResult<EncryptedPayload> json_decode<EncryptedPayload>(std::string_view text);
template <>
JsonResult<ExportPackage> json_decode<ExportPackage>(std::string_view text);
template <>
JsonResult<std::string> json_decode<std::string>(std::string_view text);
template <>
JsonResult<SecretString> json_decode<SecretString>(std::string_view text);
template <>
JsonResult<std::int64_t> json_decode<std::int64_t>(std::string_view text);

// A payload read from data.enc's text with its ciphertext left in the text,
// so that it can be decoded and opened there instead of in copies. When the
// ciphertext is written without escapes (Base64 needs none), the payload's
// `ciphertext` stays empty and `ciphertext_offset`/`ciphertext_size` name it
// between its quotes; otherwise it is decoded into the payload as usual.
// Reading and faults are json_decode<EncryptedPayload>'s.
struct PayloadInText {
  EncryptedPayload payload;
  bool ciphertext_in_text = false;
  std::size_t ciphertext_offset = 0;
  std::size_t ciphertext_size = 0;
};
JsonResult<PayloadInText> json_decode_payload_in_text(std::string_view text);

// The salt a payload's text names ahead of its ciphertext, read from the
// start of the text alone (a file's first few kilobytes): nothing when the
// start does not name exactly one before the ciphertext or is not well
// formed as far as it goes. Nothing here says the rest of the text is.
std::optional<std::string> json_payload_salt_ahead(std::string_view start);

// The members of one JSON object, each value rewritten in the compact style,
// for callers that decode the members one by one (command arguments). A key
// given twice keeps its last value. Values may hold secrets, hence the
// wiping buffers.
struct JsonMember {
  std::string key;
  WipedString value;
  std::string_view text() const { return {value.data(), value.size()}; }
};
using JsonMembers = std::vector<JsonMember>;
JsonResult<JsonMembers> json_object_members(std::string_view text);
// The same members with each value exactly as written, for decoding each as
// a document of its own with the records' own rules, exactly as if it came
// from a file: a key repeated inside a value is refused, nesting counts from
// the value, and fault positions are those within the value. The values are
// checked on the way with the same depth rule. A key repeated at the top
// keeps its last value. When the value under `nested_key` is an object, its
// own values count as documents of their own too (a command envelope's
// arguments).
JsonResult<JsonMembers> json_object_members_as_written(std::string_view text, std::string_view nested_key = {});
// The same reading, without copies: each member's value is a view into
// `text` exactly as written, so `text` must outlive the members.
struct JsonMemberView {
  std::string key;
  std::string_view text;
  // False only for the value that the reading below left to its own reader.
  bool checked = true;
};
using JsonMemberViews = std::vector<JsonMemberView>;
JsonResult<JsonMemberViews> json_object_member_views(std::string_view text);
// The same, except that the value under `unchecked_key`, when it is a string,
// an array or an object given once, is only delimited, not checked: for a
// value whose own reader checks all of it anyway (a group list of tens of
// megabytes). When that reader accepts the value, the whole object is as
// well-formed as the reading above would have found it; when it refuses it,
// the reading above tells whether the object itself was at fault. Anything
// the delimiting cannot settle is read as above.
JsonResult<JsonMemberViews> json_object_member_views(std::string_view text, std::string_view unchecked_key);
const JsonMemberView* find_member(const JsonMemberViews& members, std::string_view key);
// The member with that key, or null.
const JsonMember* find_member(const JsonMembers& members, std::string_view key);

// Encoding. Members come in record order; non-ASCII text is written as UTF-8.
std::string json_encode(const Group& group, JsonStyle style);
std::string json_encode(const std::vector<Group>& groups, JsonStyle style);
std::string json_encode(const AppSettings& settings, JsonStyle style);
std::string json_encode(const PasswordAuthData& auth, JsonStyle style);
std::string json_encode(const EncryptedPayload& payload, JsonStyle style);
std::string json_encode(const ExportPackage& package, JsonStyle style);
// The same texts in wiping buffers, for plaintexts about to be sealed.
WipedString json_encode_wiped(const std::vector<Group>& groups, JsonStyle style);
WipedString json_encode_wiped(const ExportPackage& package, JsonStyle style);
// The compact text of a group list in two steps, for a text placed straight
// into a buffer of its own: its exact length, then the text written into a
// span of exactly that length (false, with the span's contents unspecified,
// when it does not fit exactly).
std::size_t json_compact_size(const std::vector<Group>& groups);
bool json_write_compact(const std::vector<Group>& groups, std::span<char> room);
// A JSON string literal (quotes and escapes included).
std::string json_quote(std::string_view text);

}  // namespace tessera
