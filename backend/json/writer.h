#pragma once
// Writing JSON in the compact style (no white space at all) or the pretty
// style (two-space indent, "key": value, one member or element per line,
// empty arrays and objects as [] and {}, no final line feed). Everything the
// program sends or stores as JSON is written here, never glued from strings.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.h"
#include "json/codec.h"
#include "json/strings.h"

namespace tessera {

// Where a writer's text goes: a growing wiping string (JsonWriter), a count
// of the characters only (JsonSizeCounter), or a buffer of exactly that many
// characters (JsonSpanWriter), so that a large text can be sized first and
// then written once, in place.
namespace json_detail {

struct CountingOut {
  std::size_t count = 0;
  void operator+=(char) { ++count; }
  void operator+=(const char* text) { count += std::strlen(text); }
  void append(const char*, std::size_t length) { count += length; }
  void append(std::size_t length, char) { count += length; }
};

// Stops at the end of the span: a text longer than its count is cut, and
// the writer says so, rather than running past the buffer.
struct SpanOut {
  std::span<char> room;
  std::size_t used = 0;
  bool overflowed = false;
  void append(const char* text, std::size_t length) {
    if (length > room.size() - used) {
      overflowed = true;
      length = room.size() - used;
    }
    if (length > 0) std::memcpy(room.data() + used, text, length);
    used += length;
  }
  void append(std::size_t length, char c) {
    for (std::size_t i = 0; i < length; ++i) append(&c, 1);
  }
  void operator+=(char c) { append(&c, 1); }
  void operator+=(const char* text) { append(text, std::strlen(text)); }
};

}  // namespace json_detail

template <class Out>
class BasicJsonWriter {
 public:
  explicit BasicJsonWriter(JsonStyle style = JsonStyle::Compact, Out out = Out{})
      : style_(style), out_(std::move(out)) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  // Starts a member; its value is written next.
  void key(std::string_view name) {
    start_item();
    json_detail::append_quoted(out_, name);
    out_ += style_ == JsonStyle::Pretty ? ": " : ":";
  }

  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // Starts an element; its value is written next.
  void element() { start_item(); }

  void string_value(std::string_view text) { json_detail::append_quoted(out_, text); }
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

  const Out& out() const { return out_; }

 private:
  void open(char bracket) {
    out_ += bracket;
    level_has_items_.push_back(false);
  }
  // An empty array or object closes on the same line.
  void close(char bracket) {
    const bool had_items = level_has_items_.back();
    level_has_items_.pop_back();
    if (had_items) line_break();
    out_ += bracket;
  }
  void start_item() {
    if (level_has_items_.back()) out_ += ',';
    level_has_items_.back() = true;
    line_break();
  }
  void line_break() {
    if (style_ != JsonStyle::Pretty) return;
    out_ += '\n';
    out_.append(2 * level_has_items_.size(), ' ');
  }
  void append_digits(const std::string& digits) { out_.append(digits.data(), digits.size()); }

  JsonStyle style_;
  Out out_;
  std::vector<bool> level_has_items_;
};

using JsonWriter = BasicJsonWriter<WipedString>;
using JsonSizeCounter = BasicJsonWriter<json_detail::CountingOut>;
using JsonSpanWriter = BasicJsonWriter<json_detail::SpanOut>;

}  // namespace tessera
