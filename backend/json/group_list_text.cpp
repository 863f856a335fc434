#include "json/group_list_text.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "json/containers.h"
#include "json/cursor.h"
#include "json/record_reader.h"
#include "json/scalars.h"
#include "json/strings.h"
#include "json/writer.h"

namespace tessera {

using json_detail::Cursor;
using json_detail::RecordShape;

namespace {

constexpr std::uint32_t kDecodedFlag = std::uint32_t{1} << 31;
// Places are 32 bits wide and sizes 31; the decoded strings are never longer
// than the text they came from.
constexpr std::size_t kLongestIndexedText = kDecodedFlag - 1;

std::uint32_t size_of(GroupListText::Text text) { return text.size_and_flag & ~kDecodedFlag; }
bool is_decoded(GroupListText::Text text) { return (text.size_and_flag & kDecodedFlag) != 0; }

}  // namespace

// Fills a GroupListText while reading, through the same record shapes (names,
// required fields, repeated and unknown fields) as decode_records.cpp.
class GroupListTextBuilder {
 public:
  explicit GroupListTextBuilder(GroupListText& list) : list_(list) {}

  struct ColumnEntry {
    GroupListTextBuilder* builder;
    GroupListText::Column column;
    int last_field = -1;
    bool has_is_password = false;
  };
  struct RowEntry {
    GroupListTextBuilder* builder;
    GroupListText::Row row;
    int last_field = -1;
  };
  struct GroupEntry {
    GroupListTextBuilder* builder;
    GroupListText::Group group;
    int last_field = -1;
  };

  // Fields met out of the writer's order keep a group from being kept whole.
  template <class Entry>
  void field(Entry& entry, int index) {
    if (index <= entry.last_field) verbatim_ = false;
    entry.last_field = index;
  }

  // A string value, read exactly as read_string_value reads it.
  bool read_text(Cursor& cursor, GroupListText::Text& out) {
    int first = 0;
    if (!json_detail::peek_value_start(cursor, first)) return false;
    if (first != '"') return json_detail::fail_invalid_type(cursor, "a string");
    const std::size_t quote = cursor.index();
    cursor.eat();
    // Checked where it stands; only a string with escapes is read again to
    // be decoded.
    json_detail::UnkeptText checked;
    if (!json_detail::read_string_body(cursor, checked)) return false;
    if (!checked.escaped()) {
      out = {static_cast<std::uint32_t>(quote + 1), static_cast<std::uint32_t>(cursor.index() - quote - 2)};
      return true;
    }
    cursor.move_to(quote + 1);
    if (!json_detail::read_string_body(cursor, scratch_)) return false;
    out = keep_decoded(scratch_);
    return true;
  }

  bool read_bool(Cursor& cursor, bool& out) { return json_detail::read_bool_value(cursor, out); }

  bool read_columns(Cursor& cursor, GroupListText::Group& group);
  bool read_rows(Cursor& cursor, GroupListText::Group& group);

  // A map of texts, as read_cells reads it; then put in key order, a key
  // given twice keeping its last value, as the map of the records holds them.
  bool read_cells(Cursor& cursor, GroupListText::Row& row) {
    row.first_cell = static_cast<std::uint32_t>(list_.cells_.size());
    const bool read = json_detail::read_object(cursor, "a map", key_, [&](const WipedString& name) {
      const GroupListText::Text key = place_key(cursor.index(), name);
      GroupListText::Text value;
      if (!json_detail::expect_colon(cursor) || !read_text(cursor, value)) return false;
      list_.cells_.push_back({key, value});
      return true;
    });
    if (!read) return false;
    row.cell_count = static_cast<std::uint32_t>(list_.cells_.size() - row.first_cell);
    order_cells(row);
    return true;
  }

  bool read_list(Cursor& cursor);

 private:
  // A string read from `quote` up to `end` (after its closing quote): kept as
  // its place in the text when written without escapes (escapes always
  // shorten a string, so equal lengths tell), otherwise decoded.
  GroupListText::Text place(std::size_t quote, std::size_t end, const WipedString& decoded) {
    if (end - quote - 2 == decoded.size()) {
      return {static_cast<std::uint32_t>(quote + 1), static_cast<std::uint32_t>(decoded.size())};
    }
    return keep_decoded(decoded);
  }

  // The same for a key whose opening quote the object reader has passed:
  // where it would have started without escapes. A quote there not preceded
  // by a backslash is the opening one (inside a string a quote is always
  // escaped, and outside one no backslash stands before a key), so the key
  // had no escapes.
  GroupListText::Text place_key(std::size_t end, const WipedString& decoded) {
    const std::string_view text = list_.source_;
    const std::size_t quote = end - 2 - decoded.size();
    if (text[quote] == '"' && (quote == 0 || text[quote - 1] != '\\')) return place(quote, end, decoded);
    return keep_decoded(decoded);
  }

  GroupListText::Text keep_decoded(const WipedString& decoded) {
    verbatim_ = false;
    const auto offset = static_cast<std::uint32_t>(list_.decoded_.size());
    list_.decoded_.append(decoded);
    return {offset, static_cast<std::uint32_t>(decoded.size()) | kDecodedFlag};
  }

  void order_cells(GroupListText::Row& row) {
    const auto begin = list_.cells_.begin() + row.first_cell;
    const auto end = begin + row.cell_count;
    const auto key_of = [this](const GroupListText::Cell& cell) { return list_.view(cell.key); };
    const auto before = [&](const GroupListText::Cell& a, const GroupListText::Cell& b) {
      return key_of(a) < key_of(b);
    };
    if (std::adjacent_find(begin, end, [&](const auto& a, const auto& b) { return !before(a, b); }) == end) return;
    verbatim_ = false;
    // Stable, so that among equal keys the last one written stays last.
    std::stable_sort(begin, end, before);
    auto kept = begin;
    for (auto cell = begin; cell != end; ++cell) {
      if (cell + 1 != end && key_of(*cell) == key_of(*(cell + 1))) continue;
      *kept++ = *cell;
    }
    row.cell_count = static_cast<std::uint32_t>(kept - begin);
  }

  GroupListText& list_;
  // Whether the group being read can be kept whole so far.
  bool verbatim_ = true;
  WipedString scratch_;
  WipedString key_;
};

namespace {

constexpr RecordShape<GroupListTextBuilder::ColumnEntry, 3> kColumnShape{
    "struct Column",
    {{
        {"id", true,
         [](Cursor& c, GroupListTextBuilder::ColumnEntry& r) {
           r.builder->field(r, 0);
           return r.builder->read_text(c, r.column.id);
         }},
        {"name", true,
         [](Cursor& c, GroupListTextBuilder::ColumnEntry& r) {
           r.builder->field(r, 1);
           return r.builder->read_text(c, r.column.name);
         }},
        {"isPassword", false,
         [](Cursor& c, GroupListTextBuilder::ColumnEntry& r) {
           r.builder->field(r, 2);
           r.has_is_password = true;
           return r.builder->read_bool(c, r.column.is_password);
         }},
    }}};
constexpr RecordShape<GroupListTextBuilder::RowEntry, 2> kRowShape{
    "struct Row",
    {{
        {"id", true,
         [](Cursor& c, GroupListTextBuilder::RowEntry& r) {
           r.builder->field(r, 0);
           return r.builder->read_text(c, r.row.id);
         }},
        {"cells", true,
         [](Cursor& c, GroupListTextBuilder::RowEntry& r) {
           r.builder->field(r, 1);
           return r.builder->read_cells(c, r.row);
         }},
    }}};
constexpr RecordShape<GroupListTextBuilder::GroupEntry, 4> kGroupShape{
    "struct Group",
    {{
        {"id", true,
         [](Cursor& c, GroupListTextBuilder::GroupEntry& r) {
           r.builder->field(r, 0);
           return r.builder->read_text(c, r.group.id);
         }},
        {"name", true,
         [](Cursor& c, GroupListTextBuilder::GroupEntry& r) {
           r.builder->field(r, 1);
           return r.builder->read_text(c, r.group.name);
         }},
        {"columns", true,
         [](Cursor& c, GroupListTextBuilder::GroupEntry& r) {
           r.builder->field(r, 2);
           return r.builder->read_columns(c, r.group);
         }},
        {"rows", true,
         [](Cursor& c, GroupListTextBuilder::GroupEntry& r) {
           r.builder->field(r, 3);
           return r.builder->read_rows(c, r.group);
         }},
    }}};

}  // namespace

bool GroupListTextBuilder::read_columns(Cursor& cursor, GroupListText::Group& group) {
  group.first_column = static_cast<std::uint32_t>(list_.columns_.size());
  const bool read = json_detail::read_array(cursor, "a sequence", [&] {
    ColumnEntry entry{this, {}};
    if (!json_detail::read_record(cursor, kColumnShape, entry)) return false;
    if (!entry.has_is_password) verbatim_ = false;
    list_.columns_.push_back(entry.column);
    return true;
  });
  group.column_count = static_cast<std::uint32_t>(list_.columns_.size() - group.first_column);
  return read;
}

bool GroupListTextBuilder::read_rows(Cursor& cursor, GroupListText::Group& group) {
  group.first_row = static_cast<std::uint32_t>(list_.rows_.size());
  const bool read = json_detail::read_array(cursor, "a sequence", [&] {
    RowEntry entry{this, {}};
    if (!json_detail::read_record(cursor, kRowShape, entry)) return false;
    list_.rows_.push_back(entry.row);
    return true;
  });
  group.row_count = static_cast<std::uint32_t>(list_.rows_.size() - group.first_row);
  return read;
}

bool GroupListTextBuilder::read_list(Cursor& cursor) {
  return json_detail::read_array(cursor, "a sequence", [&] {
    GroupEntry entry{this, {}};
    verbatim_ = true;
    const std::size_t columns = list_.columns_.size();
    const std::size_t rows = list_.rows_.size();
    const std::size_t cells = list_.cells_.size();
    cursor.skip_whitespace();
    const std::size_t start = cursor.index();
    if (!json_detail::read_record(cursor, kGroupShape, entry)) return false;
    // In the writer's order, without escapes and isPassword everywhere, a
    // group is written back longer than it stands only by white space and
    // members the records drop: the same length means the same text.
    if (verbatim_) {
      json_detail::CountingOut written;
      list_.write_group(written, entry.group);
      if (written.count == cursor.index() - start) {
        entry.group = {};
        entry.group.verbatim = true;
        entry.group.offset = static_cast<std::uint32_t>(start);
        entry.group.size = static_cast<std::uint32_t>(written.count);
        list_.columns_.resize(columns);
        list_.rows_.resize(rows);
        list_.cells_.resize(cells);
      }
    }
    list_.groups_.push_back(entry.group);
    return true;
  });
}

std::string_view GroupListText::view(Text text) const {
  const std::string_view from = is_decoded(text) ? std::string_view(decoded_) : source_;
  return from.substr(text.offset, size_of(text));
}

template <class Out>
void GroupListText::write_group(Out& out, const Group& group) const {
  if (group.verbatim) {
    out.append(source_.data() + group.offset, group.size);
    return;
  }
  const auto text = [&](Text t) {
    if (is_decoded(t)) {
      json_detail::append_quoted(out, view(t));
      return;
    }
    out += '"';
    out.append(source_.data() + t.offset, size_of(t));
    out += '"';
  };
  out += "{\"id\":";
  text(group.id);
  out += ",\"name\":";
  text(group.name);
  out += ",\"columns\":[";
  for (std::uint32_t c = 0; c < group.column_count; ++c) {
    const Column& column = columns_[group.first_column + c];
    out += c > 0 ? ",{\"id\":" : "{\"id\":";
    text(column.id);
    out += ",\"name\":";
    text(column.name);
    out += column.is_password ? ",\"isPassword\":true}" : ",\"isPassword\":false}";
  }
  out += "],\"rows\":[";
  for (std::uint32_t r = 0; r < group.row_count; ++r) {
    const Row& row = rows_[group.first_row + r];
    out += r > 0 ? ",{\"id\":" : "{\"id\":";
    text(row.id);
    out += ",\"cells\":{";
    for (std::uint32_t c = 0; c < row.cell_count; ++c) {
      const Cell& cell = cells_[row.first_cell + c];
      if (c > 0) out += ',';
      text(cell.key);
      out += ':';
      text(cell.value);
    }
    out += "}}";
  }
  out += "]}";
}

template <class Out>
void GroupListText::write(Out& out) const {
  out += '[';
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (g > 0) out += ',';
    write_group(out, groups_[g]);
  }
  out += ']';
}

std::size_t GroupListText::compact_size() const {
  if (as_records_) return json_compact_size(records_);
  json_detail::CountingOut counter;
  write(counter);
  return counter.count;
}

bool GroupListText::stands_compact() const {
  if (as_records_) return false;
  const bool whole = std::all_of(groups_.begin(), groups_.end(), [](const Group& group) { return group.verbatim; });
  // Kept whole, the groups are written as they stand, so the same length
  // leaves no room for anything between them.
  return whole && compact_size() == source_.size();
}

bool GroupListText::write_compact(std::span<char> room) const {
  if (as_records_) return json_write_compact(records_, room);
  json_detail::SpanOut out{room};
  write(out);
  return !out.overflowed && out.used == room.size();
}

JsonResult<GroupListText> json_read_group_list(std::string_view text) {
  GroupListText list;
  if (text.size() > kLongestIndexedText) {
    auto records = json_decode<std::vector<tessera::Group>>(text);
    if (!records) return unexpected(std::move(records).error());
    list.records_ = std::move(*records);
    list.as_records_ = true;
    return list;
  }
  list.source_ = text;
  // A cell takes at least `"":"",` in the text: reserving for a share of the
  // text saves most regrowth without holding much more than needed.
  list.cells_.reserve(text.size() / 64);
  list.rows_.reserve(text.size() / 256);
  Cursor cursor(text);
  GroupListTextBuilder builder(list);
  if (!builder.read_list(cursor) || !json_detail::expect_end(cursor)) return unexpected(cursor.take_fault());
  return list;
}

template <>
JsonResult<GroupListText> json_decode<GroupListText>(std::string_view text) {
  return json_read_group_list(text);
}

}  // namespace tessera
