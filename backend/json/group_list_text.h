#pragma once
// A group list read from its JSON text without building its records, so that
// a save can write the stored form straight from the request and an open can
// answer straight from the decrypted text: one linear read that checks the
// text with exactly the rules and fault texts of json_decode<std::vector<Group>>,
// keeping only where each string sits, then the compact text that
// json_encode would write for the decoded records (members in record order,
// members the records do not define dropped, cells in key order with a
// repeated key keeping its last value, strings escaped the writer's way).
//
// Strings written without escapes are copied from the text as they are; only
// the rare ones with escapes are decoded, into a wiping buffer. The text read
// must outlive the object.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/secret.h"
#include "json/codec.h"
#include "json/records.h"

namespace tessera {

class GroupListText {
 public:
  // A string's place: in the text read, or, when it was written with
  // escapes, in `decoded_`.
  struct Text {
    std::uint32_t offset = 0;
    std::uint32_t size_and_flag = 0;  // top bit: in `decoded_`
  };
  struct Column {
    Text id, name;
    bool is_password = false;
  };
  struct Row {
    Text id;
    std::uint32_t first_cell = 0, cell_count = 0;
  };
  struct Cell {
    Text key, value;
  };
  struct Group {
    Text id, name;
    std::uint32_t first_column = 0, column_count = 0, first_row = 0, row_count = 0;
    // A group written exactly as it is to be written again (as data.enc
    // holds its groups) is kept whole, as its place in the text.
    bool verbatim = false;
    std::uint32_t offset = 0, size = 0;
  };

  // The exact length of the compact text.
  std::size_t compact_size() const;
  // Writes the compact text into a span of exactly compact_size() bytes;
  // false, with the span's contents unspecified, when it does not fit exactly.
  bool write_compact(std::span<char> room) const;

  std::string_view view(Text text) const;

  // Whether the text read is already its own compact text, every group kept
  // whole with nothing between them (as data.enc holds its list).
  bool stands_compact() const;

 private:
  friend class GroupListTextBuilder;
  friend JsonResult<GroupListText> json_read_group_list(std::string_view text);
  template <class Out>
  void write(Out& out) const;
  template <class Out>
  void write_group(Out& out, const Group& group) const;

  std::string_view source_;
  WipedString decoded_;
  std::vector<Group> groups_;
  std::vector<Column> columns_;
  std::vector<Row> rows_;
  std::vector<Cell> cells_;
  // Texts too long for 32-bit places are read into records instead.
  std::vector<tessera::Group> records_;
  bool as_records_ = false;
};

// Reads a group list with json_decode<std::vector<Group>>'s rules and faults.
JsonResult<GroupListText> json_read_group_list(std::string_view text);
// The same, for readers of values such as a command's arguments.
template <>
JsonResult<GroupListText> json_decode<GroupListText>(std::string_view text);

}  // namespace tessera
