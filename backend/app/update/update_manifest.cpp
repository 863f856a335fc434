/*
 * Turns the manifest's JSON text into the version, notes, date, address and signature for one
 * platform, and decides whether a version is newer than the running one. Parsing goes from the
 * top-level members down to the platform's entry and stops at the first problem with a message
 * that names the field. The date check is written by hand over fixed character positions, with
 * small helpers for digits and calendar days. Signature and address are taken here as plain text;
 * judging them is left to the caller.
 */
#include "app/update/update_manifest.h"

#include <array>

#include "app/update/semantic_version.h"
#include "json/codec.h"
#include "json/writer.h"

namespace tessera {
namespace {

// The where argument begins the message, so the same helper serves both levels, as in: the entry
// for linux-x86_64 has no "url".
Expected<std::string, std::string> required_text(const JsonMembers& members, std::string_view key,
                                                 std::string_view where) {
  const JsonMember* member = find_member(members, key);
  if (member == nullptr) return unexpected(std::string(where) + " has no \"" + std::string(key) + "\"");
  auto text = json_decode<std::string>(member->text());
  if (!text) return unexpected(std::string(where) + "'s \"" + std::string(key) + "\" is not text: " + text.error());
  return std::move(*text);
}

// Absent and null both mean "not given".
Expected<std::optional<std::string>, std::string> optional_text(const JsonMembers& members, std::string_view key) {
  const JsonMember* member = find_member(members, key);
  // The member's text is raw JSON, so a bare null matches while the quoted string "null" is
  // decoded as text. A value of another type is an error and does not count as absent.
  if (member == nullptr || member->text() == "null") return std::optional<std::string>{};
  auto text = json_decode<std::string>(member->text());
  if (!text) return unexpected("the manifest's \"" + std::string(key) + "\" is not text: " + text.error());
  return std::optional<std::string>(std::move(*text));
}

// Rebuilds the object from its members and takes over each value's text undecoded, so fields this
// parser does not use are kept as well.
std::string compact_object(const JsonMembers& members) {
  JsonWriter writer;
  writer.begin_object();
  for (const JsonMember& member : members) {
    writer.key(member.key);
    writer.raw_value(member.text());
  }
  writer.end_object();
  return writer.take_text();
}

// Reads exactly count digits, with no sign or space allowed: "07" gives 7 and "+7" fails. The
// length is checked before any character is read. On failure value may hold a partial number, so
// callers use it only after true.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// By this rule 2024 and 2000 are leap years, while 2023 and 1900 are not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to lie within 1 to 12, since it indexes the table.
int days_in_month(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test has to stay ahead of the direct indexing: the fixed part, as in
  // 2024-05-01T12:00:00, takes 19 characters, and the last one read is at index 18.
  if (!digits_at(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits_at(text, 5, 2, month) ||
      text[7] != '-' || !digits_at(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
      !digits_at(text, 11, 2, hour) || text[13] != ':' || !digits_at(text, 14, 2, minute) || text[16] != ':' ||
      !digits_at(text, 17, 2, second)) {
    return false;
  }
  // The month's range is tested first, so days_in_month() is not reached with a bad month. A
  // second of 60 is let through for leap seconds, without checking whether one took place then.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first_digit = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A dot needs at least one digit after it, so "12:00:00.Z" is refused.
    if (at == first_digit) return false;
  }
  // The zone is mandatory: a time that ends after its seconds or its fraction is refused.
  if (at >= text.size()) return false;
  if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) return true;
  int offset_hour = 0, offset_minute = 0;
  // The exact length is tested before the colon is read, and it also rules out trailing text. With
  // no fraction, "+02:00" starts at 19, so the text must be 25 characters long.
  return (text[at] == '+' || text[at] == '-') && at + 6 == text.size() && digits_at(text, at + 1, 2, offset_hour) &&
         text[at + 3] == ':' && digits_at(text, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text, std::string_view platform) {
  auto members = json_object_members(text);
  if (!members) return unexpected("the manifest is not a JSON object: " + members.error());
  UpdateManifest manifest;
  auto version = required_text(*members, "version", "the manifest");
  if (!version) return forward_error(std::move(version));
  if (!parse_semantic_version(*version)) {
    return unexpected("the manifest's version \"" + *version + "\" is not a semantic version");
  }
  manifest.version = std::move(*version);

  auto notes = optional_text(*members, "notes");
  if (!notes) return forward_error(std::move(notes));
  // Missing notes become empty text, whereas a missing date stays absent so that it can be told
  // apart later.
  manifest.notes = notes->value_or("");
  auto pub_date = optional_text(*members, "pub_date");
  if (!pub_date) return forward_error(std::move(pub_date));
  if (*pub_date && !is_rfc3339_date_time(**pub_date)) {
    return unexpected("the manifest's pub_date \"" + **pub_date + "\" is not an RFC 3339 date-time");
  }
  manifest.pub_date = std::move(*pub_date);

  const JsonMember* platforms = find_member(*members, "platforms");
  if (platforms == nullptr) return unexpected(std::string("the manifest has no \"platforms\""));
  auto entries = json_object_members(platforms->text());
  if (!entries) return unexpected("the manifest's \"platforms\" is not an object: " + entries.error());
  // Only the asked-for platform's entry is looked into; a faulty entry for another platform does
  // not fail the parse at this step.
  const JsonMember* entry = find_member(*entries, platform);
  if (entry == nullptr) return unexpected("the manifest has no entry for platform " + std::string(platform));
  auto fields = json_object_members(entry->text());
  const std::string where = "the entry for " + std::string(platform);
  if (!fields) return unexpected(where + " is not an object: " + fields.error());
  auto url = required_text(*fields, "url", where);
  if (!url) return forward_error(std::move(url));
  auto signature = required_text(*fields, "signature", where);
  if (!signature) return forward_error(std::move(signature));
  manifest.url = std::move(*url);
  manifest.signature = std::move(*signature);
  manifest.raw_json = compact_object(*members);
  return manifest;
}

// An unreadable version on either side is an error rather than a "no", so the caller can tell a
// failed check from being up to date.
Expected<bool, std::string> offers_newer_version(std::string_view offered, std::string_view running) {
  const auto offered_version = parse_semantic_version(offered);
  if (!offered_version) return unexpected("\"" + std::string(offered) + "\" is not a semantic version");
  const auto running_version = parse_semantic_version(running);
  if (!running_version) return unexpected("\"" + std::string(running) + "\" is not a semantic version");
  // Versions are compared by precedence and not as text, so 1.10.0 is newer than 1.9.0. An equal
  // or older version gives false.
  return std::is_gt(compare_precedence(*offered_version, *running_version));
}

}  // namespace tessera
