// Decoding the vault's records straight from the text, without building a
// document tree first, so that large group lists read in one linear pass.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json/codec.h"
#include "json/containers.h"
#include "json/cursor.h"
#include "json/record_reader.h"
#include "json/scalars.h"
#include "json/strings.h"

namespace tessera {
namespace {

using json_detail::Cursor;
using json_detail::Field;
using json_detail::read_bool_value;
using json_detail::read_record;
using json_detail::read_string_value;
using json_detail::read_u32_value;
using json_detail::read_u8_value;
using json_detail::RecordShape;

// Each element is made at the back of the vector and then filled in place. When one fails, the
// half-read element stays in `out`, and decode_document drops the whole value on the false return.
// Nothing is cleared first, so elements are added to whatever `out` already holds.
template <class T, class ReadElement>
bool read_list(Cursor& cursor, std::vector<T>& out, ReadElement read_element) {
  return json_detail::read_array(cursor, "a sequence", [&] {
    out.emplace_back();
    return read_element(cursor, out.back());
  });
}

// Within `cells` a key given twice keeps its last value.
bool read_cells(Cursor& cursor, std::map<std::string, std::string>& cells) {
  std::string key;
  return json_detail::read_object(cursor, "a map", key, [&](const std::string& name) {
    // A fresh string for each member, put in the map only once it has been read in full, so a
    // failed read adds no entry.
    std::string value;
    if (!json_detail::expect_colon(cursor) || !read_string_value(cursor, value)) return false;
    cells.insert_or_assign(name, std::move(value));
    return true;
  });
}

// Each entry holds the key, whether the field must be present, and the reader that fills it. A
// column without isPassword is accepted and keeps the value a new Column starts with. The keys
// must stay spelled as write() in encode_records.cpp spells them, and the count in the type has to
// follow the entries.
constexpr RecordShape<Column, 3> kColumnShape{
    "struct Column",
    {{
        {"id", true, [](Cursor& c, Column& r) { return read_string_value(c, r.id); }},
        {"name", true, [](Cursor& c, Column& r) { return read_string_value(c, r.name); }},
        {"isPassword", false, [](Cursor& c, Column& r) { return read_bool_value(c, r.is_password); }},
    }}};

// Both fields are required, so a row without any cells still has to carry an empty object under
// "cells".
constexpr RecordShape<Row, 2> kRowShape{"struct Row",
                                        {{
                                            {"id", true, [](Cursor& c, Row& r) { return read_string_value(c, r.id); }},
                                            {"cells", true, [](Cursor& c, Row& r) { return read_cells(c, r.cells); }},
                                        }}};

// Named functions rather than lambdas, so that read_list can take them as its element readers. The
// shapes are built from the inside out: kGroupShape names these two, so they have to stand before
// it.
bool read_column(Cursor& cursor, Column& out) { return read_record(cursor, kColumnShape, out); }
bool read_row(Cursor& cursor, Row& out) { return read_record(cursor, kRowShape, out); }

constexpr RecordShape<Group, 4> kGroupShape{
    "struct Group",
    {{
        {"id", true, [](Cursor& c, Group& r) { return read_string_value(c, r.id); }},
        {"name", true, [](Cursor& c, Group& r) { return read_string_value(c, r.name); }},
        {"columns", true, [](Cursor& c, Group& r) { return read_list(c, r.columns, read_column); }},
        {"rows", true, [](Cursor& c, Group& r) { return read_list(c, r.rows, read_row); }},
    }}};

bool read_group(Cursor& cursor, Group& out) { return read_record(cursor, kGroupShape, out); }
// Shared by the plain group list and by the "groups" member of kPackageShape, so both accept the
// same list.
bool read_groups(Cursor& cursor, std::vector<Group>& out) { return read_list(cursor, out, read_group); }

// All four fields are required: a settings text that lacks one is a fault and is not filled up
// with defaults.
constexpr RecordShape<AppSettings, 4> kSettingsShape{
    "struct AppSettings",
    {{
        {"theme", true, [](Cursor& c, AppSettings& r) { return read_string_value(c, r.theme); }},
        {"language", true, [](Cursor& c, AppSettings& r) { return read_string_value(c, r.language); }},
        {"auto_lock_enabled", true, [](Cursor& c, AppSettings& r) { return read_bool_value(c, r.auto_lock_enabled); }},
        {"auto_lock_time", true, [](Cursor& c, AppSettings& r) { return read_u32_value(c, r.auto_lock_time); }},
    }}};

constexpr RecordShape<PasswordAuthData, 2> kAuthShape{
    "struct PasswordAuthData",
    {{
        {"salt", true, [](Cursor& c, PasswordAuthData& r) { return read_string_value(c, r.salt); }},
        {"hash", true, [](Cursor& c, PasswordAuthData& r) { return read_string_value(c, r.hash); }},
    }}};

// The version goes through the 8-bit reader here, while the one in kPackageShape goes through the
// 32-bit reader. A change of fields has to be repeated in kPayloadInTextShape.
constexpr RecordShape<EncryptedPayload, 4> kPayloadShape{
    "struct EncryptedPayload",
    {{
        {"version", true, [](Cursor& c, EncryptedPayload& r) { return read_u8_value(c, r.version); }},
        {"salt", true, [](Cursor& c, EncryptedPayload& r) { return read_string_value(c, r.salt); }},
        {"nonce", true, [](Cursor& c, EncryptedPayload& r) { return read_string_value(c, r.nonce); }},
        {"ciphertext", true, [](Cursor& c, EncryptedPayload& r) { return read_string_value(c, r.ciphertext); }},
    }}};

constexpr RecordShape<ExportPackage, 2> kPackageShape{
    "struct ExportPackage",
    {{
        {"version", true, [](Cursor& c, ExportPackage& r) { return read_u32_value(c, r.version); }},
        {"groups", true, [](Cursor& c, ExportPackage& r) { return read_groups(c, r.groups); }},
    }}};

// The ciphertext checked where it is written, without a copy, unless it has
// escapes, when it is read again into the payload.
bool read_ciphertext_in_text(Cursor& c, PayloadInText& r) {
  // Peeking leaves the cursor on the value's first byte, so the index taken below is that of the
  // opening quote itself.
  int first = 0;
  if (!json_detail::peek_value_start(c, first)) return false;
  if (first != '"') return json_detail::fail_invalid_type(c, "a string");
  const std::size_t quote = c.index();
  c.eat();
  json_detail::UnkeptText checked;
  if (!json_detail::read_string_body(c, checked)) return false;
  // On this path the payload's own ciphertext is never filled, so a caller has to look at
  // ciphertext_in_text before using either form.
  if (!checked.escaped()) {
    r.ciphertext_in_text = true;
    r.ciphertext_offset = quote + 1;
    // The cursor now stands after the closing quote, and both quotes are taken off. With the
    // opening quote at 10 and a body of abcd, the cursor is at 16: the offset is 11 and the size
    // 16 - 10 - 2 = 4. An empty string gives size 0.
    r.ciphertext_size = c.index() - quote - 2;
    return true;
  }
  // read_string_body starts after the opening quote, so the cursor goes back to there and not to
  // the quote. Only strings with escapes pay for this second reading.
  c.move_to(quote + 1);
  return json_detail::read_string_body(c, r.payload.ciphertext);
}

// Type name, keys and required flags repeat those of kPayloadShape, and only the ciphertext's
// reader differs. The two have to change together, or the same text could be accepted by one
// decoder and refused by the other.
constexpr RecordShape<PayloadInText, 4> kPayloadInTextShape{
    "struct EncryptedPayload",
    {{
        {"version", true, [](Cursor& c, PayloadInText& r) { return read_u8_value(c, r.payload.version); }},
        {"salt", true, [](Cursor& c, PayloadInText& r) { return read_string_value(c, r.payload.salt); }},
        {"nonce", true, [](Cursor& c, PayloadInText& r) { return read_string_value(c, r.payload.nonce); }},
        {"ciphertext", true, read_ciphertext_in_text},
    }}};

// One value of the whole input, with only white space around it.
template <class T, class Read>
JsonResult<T> decode_document(std::string_view text, Read read) {
  Cursor cursor(text);
  T value{};
  // The end is looked at only after the value was read, so the fault taken is the one that stopped
  // the reading. Text left over after a complete value is a fault too, and the value is then
  // dropped.
  if (!read(cursor, value) || !json_detail::expect_end(cursor)) return unexpected(cursor.take_fault());
  return JsonResult<T>(std::move(value));
}

template <class T, std::size_t N>
JsonResult<T> decode_record(std::string_view text, const RecordShape<T, N>& shape) {
  return decode_document<T>(text, [&](Cursor& cursor, T& out) { return read_record(cursor, shape, out); });
}

}  // namespace

template <>
JsonResult<Group> json_decode<Group>(std::string_view text) {
  return decode_record(text, kGroupShape);
}

template <>
JsonResult<std::vector<Group>> json_decode<std::vector<Group>>(std::string_view text) {
  return decode_document<std::vector<Group>>(text, read_groups);
}

template <>
JsonResult<AppSettings> json_decode<AppSettings>(std::string_view text) {
  return decode_record(text, kSettingsShape);
}

template <>
JsonResult<PasswordAuthData> json_decode<PasswordAuthData>(std::string_view text) {
  return decode_record(text, kAuthShape);
}

template <>
JsonResult<EncryptedPayload> json_decode<EncryptedPayload>(std::string_view text) {
  return decode_record(text, kPayloadShape);
}

// The offset in the result counts from the start of `text`, so the caller has to keep that same
// text for as long as it wants to reach the ciphertext.
JsonResult<PayloadInText> json_decode_payload_in_text(std::string_view text) {
  return decode_record(text, kPayloadInTextShape);
}

template <>
JsonResult<ExportPackage> json_decode<ExportPackage>(std::string_view text) {
  return decode_record(text, kPackageShape);
}

template <>
JsonResult<std::string> json_decode<std::string>(std::string_view text) {
  return decode_document<std::string>(text,
                                      [](Cursor& cursor, std::string& out) { return read_string_value(cursor, out); });
}

// Decoded straight into the wiping buffer: no other copy of the secret.
template <>
JsonResult<SecretString> json_decode<SecretString>(std::string_view text) {
  Cursor cursor(text);
  SecretString secret;
  // On a fault the partly filled secret ends its life here, and only the fault is returned.
  if (!read_string_value(cursor, secret.buffer()) || !json_detail::expect_end(cursor)) {
    return unexpected(cursor.take_fault());
  }
  return {std::move(secret)};
}

// Gets the salt from the beginning of a payload, which may break off inside the ciphertext. From
// `{"version":1,"salt":"ab","nonce":"cd","ciphertext":"x` it skips the version, reads ab, skips
// the nonce and stops at the ciphertext key, giving ab.
std::optional<std::string> json_payload_salt_ahead(std::string_view start) {
  Cursor cursor(start);
  // read_object_body begins after the brace, so the brace and the nesting level are dealt with
  // here.
  if (cursor.skip_whitespace() != '{' || !cursor.enter_nesting()) return std::nullopt;
  cursor.eat();
  std::optional<std::string> salt;
  std::string key;
  bool reached_ciphertext = false;
  // Stops (as a fault) at the ciphertext: everything wanted comes before it.
  json_detail::read_object_body(cursor, key, [&](const std::string& name) {
    if (name == "ciphertext") {
      reached_ciphertext = true;
      return false;
    }
    if (!json_detail::expect_colon(cursor)) return false;
    // Other members are passed over without regard to their expected type, so a result here does
    // not mean that the full decoding will succeed.
    if (name != "salt") return json_detail::skip_value(cursor);
    if (salt) return false;  // given twice: not for this reading to settle
    salt.emplace();
    return read_string_value(cursor, *salt);
  });
  // The result of read_object_body cannot tell the wanted stop from a real fault, as both are
  // false; this flag can. It is still unset after a fault, a repeated salt, or an object that ends
  // before the ciphertext, so a half-read salt never gets out. When the ciphertext comes before
  // the salt, the optional returned below is empty.
  if (!reached_ciphertext) return std::nullopt;
  return salt;
}

template <>
JsonResult<std::int64_t> json_decode<std::int64_t>(std::string_view text) {
  return decode_document<std::int64_t>(text, json_detail::read_i64_value);
}

}  // namespace tessera
