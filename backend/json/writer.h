#pragma once
// Writing JSON in the compact style (no white space at all) or the pretty
// style (two-space indent, "key": value, one member or element per line,
// empty arrays and objects as [] and {}, no final line feed).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "core/secret.h"

namespace tessera::json_detail {

class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style) : style_(style) {}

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
  void unsigned_value(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    out_.append(digits.data(), digits.size());
  }

  void reserve(std::size_t size) { out_.reserve(size); }

  // The text may hold the user's secrets, so it grows in a wiping buffer.
  WipedString take() { return std::move(out_); }

 private:
  void open(char bracket);
  void close(char bracket);
  void start_item();
  void line_break();

  JsonStyle style_;
  WipedString out_;
  std::vector<bool> level_has_items_;
};

}  // namespace tessera::json_detail
