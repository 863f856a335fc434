#pragma once
// Writing JSON in the compact style (no white space at all) or the pretty
// style (two-space indent, "key": value, one member or element per line,
// empty arrays and objects as [] and {}, no final line feed). Everything the
// program sends or stores as JSON is written here, never glued from strings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.h"
#include "json/codec.h"

namespace tessera {

class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style = JsonStyle::Compact) : style_(style) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  // Starts a member; its value is written next.
  void key(std::string_view name);

  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // Starts an element; its value is written next.
  void element() { start_item(); }

  void string_value(std::string_view text);
  void bool_value(bool value) { out_ += value ? "true" : "false"; }
  void null_value() { out_ += "null"; }
  void unsigned_value(std::uint64_t value) { append_digits(std::to_string(value)); }
  void signed_value(std::int64_t value) { append_digits(std::to_string(value)); }
  // A value that is already JSON text in the compact style, written as it is.
  void raw_value(std::string_view json) { out_.append(json.data(), json.size()); }

  void reserve(std::size_t size) { out_.reserve(size); }

  // The text may hold the user's secrets, so it grows in a wiping buffer.
  WipedString take() { return std::move(out_); }
  // For texts known to hold no secret.
  std::string take_text() { return {out_.data(), out_.size()}; }

 private:
  void open(char bracket);
  void close(char bracket);
  void start_item();
  void line_break();
  void append_digits(const std::string& digits) { out_.append(digits.data(), digits.size()); }

  JsonStyle style_;
  WipedString out_;
  std::vector<bool> level_has_items_;
};

}  // namespace tessera
