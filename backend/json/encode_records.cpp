/*
 * Turns the vault's records into JSON text through one set of write() templates, which run on
 * whichever writer they are given: one that grows a buffer, one that only counts, or one that
 * fills a fixed span. json_encode measures a compact group list first and then writes it once into
 * a string of that size, while its other cases go through a wiped buffer reserved from an
 * estimate. The keys have to match the shapes in decode_records.cpp. GroupListText::write_group
 * writes the same compact group text on its own, so a change to a group's form has to be made
 * there as well.
 */
#include <map>
#include <string>
#include <vector>

#include "json/codec.h"
#include "json/strings.h"
#include "json/writer.h"

namespace tessera {
namespace {

// Declared ahead because the vector overload calls write() on its elements and stands before
// Group's definition. Lookup by argument type at instantiation does not reach into an unnamed
// namespace, so the overload must be visible by then.
template <class Writer>
void write(Writer& writer, const Group& group);

template <class Writer>
void write_string_member(Writer& writer, std::string_view key, std::string_view value) {
  writer.key(key);
  writer.string_value(value);
}

template <class Writer>
void write(Writer& writer, const Column& column) {
  writer.begin_object();
  write_string_member(writer, "id", column.id);
  write_string_member(writer, "name", column.name);
  // Written even when false, although the decoder lets it be absent. GroupListTextBuilder counts
  // on this: a column without it is not in the writer's form.
  writer.key("isPassword");
  writer.bool_value(column.is_password);
  writer.end_object();
}

// The map yields its keys in order, so equal cells give equal text however they were filled in.
// order_cells in group_list_text.cpp sorts to match.
template <class Writer>
void write(Writer& writer, const std::map<std::string, std::string>& cells) {
  writer.begin_object();
  for (const auto& [column_id, text] : cells) write_string_member(writer, column_id, text);
  writer.end_object();
}

template <class Writer>
void write(Writer& writer, const Row& row) {
  writer.begin_object();
  write_string_member(writer, "id", row.id);
  writer.key("cells");
  write(writer, row.cells);
  writer.end_object();
}

template <class Writer, class T>
void write(Writer& writer, const std::vector<T>& items) {
  writer.begin_array();
  for (const T& item : items) {
    // Nothing here writes a comma, so the writer has to be told where each item begins.
    writer.element();
    write(writer, item);
  }
  writer.end_array();
}

template <class Writer>
void write(Writer& writer, const Group& group) {
  writer.begin_object();
  write_string_member(writer, "id", group.id);
  write_string_member(writer, "name", group.name);
  writer.key("columns");
  write(writer, group.columns);
  writer.key("rows");
  write(writer, group.rows);
  writer.end_object();
}

template <class Writer>
void write(Writer& writer, const AppSettings& settings) {
  writer.begin_object();
  write_string_member(writer, "theme", settings.theme);
  write_string_member(writer, "language", settings.language);
  writer.key("auto_lock_enabled");
  writer.bool_value(settings.auto_lock_enabled);
  writer.key("auto_lock_time");
  writer.unsigned_value(settings.auto_lock_time);
  writer.end_object();
}

template <class Writer>
void write(Writer& writer, const PasswordAuthData& auth) {
  writer.begin_object();
  write_string_member(writer, "salt", auth.salt);
  write_string_member(writer, "hash", auth.hash);
  writer.end_object();
}

template <class Writer>
void write(Writer& writer, const EncryptedPayload& payload) {
  writer.begin_object();
  writer.key("version");
  writer.unsigned_value(payload.version);
  // The salt has to go out before the ciphertext: json_payload_salt_ahead stops at the ciphertext
  // key and would otherwise find no salt.
  write_string_member(writer, "salt", payload.salt);
  write_string_member(writer, "nonce", payload.nonce);
  write_string_member(writer, "ciphertext", payload.ciphertext);
  writer.end_object();
}

template <class Writer>
void write(Writer& writer, const ExportPackage& package) {
  writer.begin_object();
  writer.key("version");
  writer.unsigned_value(package.version);
  writer.key("groups");
  write(writer, package.groups);
  writer.end_object();
}

// Close upper estimates of the compact text's length, so that a vault-sized
// text is allocated once instead of doubling (and copying, and wiping)
// its way up. Pretty texts may still grow past them.
std::size_t size_hint(const std::string& text) { return text.size() + text.size() / 8 + 2; }
// The 40 covers the fixed text: `{"id":`, `,"name":` and `,"isPassword":false}` come to 6 + 8 + 20
// = 34.
std::size_t size_hint(const Column& column) { return size_hint(column.id) + size_hint(column.name) + 40; }
// The fixed parts `{"id":`, `,"cells":{` and `}}` take 18 of the 20, and the 2 for each cell are
// its colon and comma.
std::size_t size_hint(const Row& row) {
  std::size_t size = size_hint(row.id) + 20;
  for (const auto& [column_id, text] : row.cells) size += size_hint(column_id) + size_hint(text) + 2;
  return size;
}
// Needed before the vector template for the same reason as the early declaration of write().
std::size_t size_hint(const Group& group);
template <class T>
std::size_t size_hint(const std::vector<T>& items) {
  std::size_t size = 2;
  for (const T& item : items) size += size_hint(item) + 1;
  return size;
}
std::size_t size_hint(const Group& group) {
  return size_hint(group.id) + size_hint(group.name) + size_hint(group.columns) + size_hint(group.rows) + 40;
}
// Keys, punctuation and a version of ten digits take 11 + 10 + 10 + 1 = 32.
std::size_t size_hint(const ExportPackage& package) { return size_hint(package.groups) + 32; }
std::size_t size_hint(const EncryptedPayload& payload) {
  return size_hint(payload.salt) + size_hint(payload.nonce) + size_hint(payload.ciphertext) + 96;
}
// A flat figure that does not look at the strings; a longer text makes the buffer grow.
std::size_t size_hint(const AppSettings&) { return 128; }
std::size_t size_hint(const PasswordAuthData&) { return 128; }

template <class T>
WipedString encode_wiped(const T& value, JsonStyle style) {
  JsonWriter writer(style);
  writer.reserve(size_hint(value));
  write(writer, value);
  return writer.take();
}

// The text is built in a wiped string and copied out once at its final size. What the caller gets
// is an ordinary std::string, whereas json_encode_wiped hands over the wiped one itself.
template <class T>
std::string encode(const T& value, JsonStyle style) {
  const WipedString text = encode_wiped(value, style);
  return {text.data(), text.size()};
}

}  // namespace

std::string json_encode(const Group& group, JsonStyle style) { return encode(group, style); }
std::string json_encode(const std::vector<Group>& groups, JsonStyle style) {
  if (style == JsonStyle::Pretty) return encode(groups, style);
  // A vault-sized answer: sized, then written once into its own buffer.
  std::string text(json_compact_size(groups), '\0');
  // The room is exactly what the same templates have just counted for the same groups, so the
  // writing ends on its last byte.
  json_write_compact(groups, text);
  return text;
}
std::string json_encode(const AppSettings& settings, JsonStyle style) { return encode(settings, style); }
std::string json_encode(const PasswordAuthData& auth, JsonStyle style) { return encode(auth, style); }
std::string json_encode(const EncryptedPayload& payload, JsonStyle style) { return encode(payload, style); }
std::string json_encode(const ExportPackage& package, JsonStyle style) { return encode(package, style); }

WipedString json_encode_wiped(const std::vector<Group>& groups, JsonStyle style) { return encode_wiped(groups, style); }
WipedString json_encode_wiped(const ExportPackage& package, JsonStyle style) { return encode_wiped(package, style); }

std::size_t json_compact_size(const std::vector<Group>& groups) {
  JsonSizeCounter counter(JsonStyle::Compact);
  write(counter, groups);
  return counter.out().count;
}

// True only when the text fills the room exactly, so the room should come from json_compact_size
// for the same, unchanged groups. An empty list writes 2 bytes, and a room of 3 therefore gives
// false.
bool json_write_compact(const std::vector<Group>& groups, std::span<char> room) {
  JsonSpanWriter writer(JsonStyle::Compact, json_detail::SpanOut{room});
  write(writer, groups);
  return !writer.out().overflowed && writer.out().used == room.size();
}

std::string json_quote(std::string_view text) {
  std::string quoted;
  // Room for the text and its two quotes; escapes may take it past that.
  quoted.reserve(text.size() + 2);
  json_detail::append_quoted(quoted, text);
  return quoted;
}

}  // namespace tessera
