/*
 * Lays out JSON text with a stack of flags, one per open array or object: the top flag decides
 * whether a comma or closing line break is needed, and the depth sets the indent.
 */
#include "json/writer.h"

#include "json/strings.h"

namespace tessera {

void JsonWriter::key(std::string_view name) {
  start_item();
  json_detail::append_quoted(out_, name);
  out_ += style_ == JsonStyle::Pretty ? ": " : ":";
}

void JsonWriter::string_value(std::string_view text) { json_detail::append_quoted(out_, text); }

void JsonWriter::open(char bracket) {
  out_ += bracket;
  level_has_items_.push_back(false);
}

// An empty array or object closes on the same line.
void JsonWriter::close(char bracket) {
  const bool had_items = level_has_items_.back();
  level_has_items_.pop_back();
  if (had_items) line_break();
  out_ += bracket;
}

void JsonWriter::start_item() {
  // Reads the top flag, so an array or object must be open.
  if (level_has_items_.back()) out_ += ',';
  level_has_items_.back() = true;
  line_break();
}

void JsonWriter::line_break() {
  if (style_ != JsonStyle::Pretty) return;
  out_ += '\n';
  out_.append(2 * level_has_items_.size(), ' ');
}

}  // namespace tessera
