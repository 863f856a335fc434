#pragma once
// A command's arguments object, decoded one key at a time in the order the
// command asks for them, each value read as a document of its own with the
// same reader and rules as the records in files (a repeated field is
// refused; nesting counts from the value). Faults name the key and the
// command. The values are read where they are written, never copied (a
// group list can be tens of megabytes): the arguments' text must outlive
// the object.

#include <string>
#include <string_view>

#include "core/expected.h"
#include "json/codec.h"

namespace tessera {

using CommandFailure = std::string;

class Arguments {
 public:
  static Expected<Arguments, CommandFailure> parse(std::string_view command, std::string_view json_object);
  // The same, leaving the value of `read_in_full` to be checked only by the
  // reader that get() decodes it with (the command's first step): a large
  // value is then read once, not twice. The answers stay those of parse():
  // when that reader refuses the value, a fault of the object itself comes
  // first, as parse() would have reported it.
  static Expected<Arguments, CommandFailure> parse(std::string_view command, std::string_view json_object,
                                                   std::string_view read_in_full);

  // Decodes the value of `key` as T; a missing key or a value of the wrong
  // shape is a failure text naming both the key and the command.
  // The length of the value of `key` as written (0 when absent), so that a
  // command can refuse an oversized value before decoding it.
  std::size_t written_size(std::string_view key) const {
    const JsonMemberView* member = find_member(members_, key);
    return member == nullptr ? 0 : member->text.size();
  }

  template <class T>
  Expected<T, CommandFailure> get(std::string_view key) const {
    const JsonMemberView* member = find_member(members_, key);
    if (member == nullptr) return unexpected(missing(key));
    auto decoded = json_decode<T>(member->text);
    if (!decoded) {
      if (!member->checked) {
        if (auto whole = parse(command_, text_); !whole) return unexpected(std::move(whole).error());
      }
      return unexpected(invalid(key, decoded.error()));
    }
    return std::move(*decoded);
  }

 private:
  Arguments(std::string_view command, std::string_view text, JsonMemberViews members)
      : command_(command), text_(text), members_(std::move(members)) {}
  CommandFailure missing(std::string_view key) const;
  CommandFailure invalid(std::string_view key, const std::string& description) const;

  std::string command_;
  std::string_view text_;
  JsonMemberViews members_;
};

}  // namespace tessera
