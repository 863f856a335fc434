// Feeds arbitrary bytes to every record decoder and to the member splitter.
// Whatever is accepted must come back equal after writing it in either style
// and reading it again, and every refusal must carry a position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"

namespace {

using namespace tessera;

// Aborting is what makes the fuzzer record the input as a failure, and unlike assert it also works
// in builds with NDEBUG. The property is printed first, as the abort itself tells nothing.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// Looks for the phrase alone; the line and column numbers themselves are not checked.
void require_positioned(const std::string& fault) {
  require(fault.find(" at line ") != std::string::npos, "a fault names its line and column");
}

template <class T>
void check_record(std::string_view text) {
  const auto decoded = json_decode<T>(text);
  if (!decoded) {
    require_positioned(decoded.error());
    return;
  }
  // Taken once, before either style is tried, so that the pretty text too must lead back to these
  // same bytes.
  const std::string compact = json_encode(*decoded, JsonStyle::Compact);
  for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    const auto again = json_decode<T>(json_encode(*decoded, style));
    require(again.has_value(), "a written record reads back");
    require(*again == *decoded, "a written record reads back equal");
    require(json_encode(*again, JsonStyle::Compact) == compact, "writing is stable");
  }
}

void check_text(std::string_view text) {
  const auto plain = json_decode<std::string>(text);
  const auto secret = json_decode<SecretString>(text);
  // From here on both results hold a value or both hold a fault, so testing one is enough before
  // reading the other.
  require(plain.has_value() == secret.has_value(), "a secret text reads like any text");
  if (!plain) {
    require(plain.error() == secret.error(), "a secret text faults like any text");
    require_positioned(plain.error());
    return;
  }
  require(secret->view() == *plain, "a secret text reads like any text");
  const auto again = json_decode<std::string>(json_quote(*plain));
  require(again.has_value() && *again == *plain, "a quoted text reads back equal");
}

// Keys are quoted afresh, while values are appended as they are because they are already JSON
// text. Key a with 1 and key b with [2] give {"a":1,"b":[2]}; no members give {}.
std::string object_of(const JsonMembers& members) {
  std::string text = "{";
  for (const JsonMember& member : members) {
    // A size above 1 means a member already follows the opening brace, so a comma is due.
    if (text.size() > 1) text += ',';
    text += json_quote(member.key);
    text += ':';
    text.append(member.value.data(), member.value.size());
  }
  return text + "}";
}

// Order counts: the same members in another order are not equal. The size check comes first
// because the loop indexes both lists by the size of one.
bool same_members(const JsonMembers& a, const JsonMembers& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].value != b[i].value) return false;
  }
  return true;
}

void check_members(std::string_view text) {
  const auto members = json_object_members(text);
  if (!members) {
    require_positioned(members.error());
    return;
  }
  const auto again = json_object_members(object_of(*members));
  require(again.has_value(), "rewritten members read back");
  require(same_members(*again, *members), "rewritten members read back equal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A group and a list of groups are tried separately, as no text can be both an object and an
  // array.
  check_record<Group>(text);
  check_record<std::vector<Group>>(text);
  check_record<AppSettings>(text);
  check_record<PasswordAuthData>(text);
  check_record<EncryptedPayload>(text);
  check_record<ExportPackage>(text);
  check_text(text);
  check_members(text);
  return 0;
}
