/*
 * Pins the rules by which json_decode turns JSON text into records, lists and strings, down to the
 * exact fault text with its line and column. A constant table drives the first test: outcome picks
 * the type to decode by a Doc tag and reduces the result to one string. Another test reruns the
 * table's string rows with SecretString. The remaining tests check what the table can't show:
 * decoded values, the text json_encode writes back, the nesting limit at computed columns, and two
 * payload readers that needn't decode the ciphertext. The tests share constant data alone, so
 * their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.h"
#include "json/codec.h"
#include "json/records.h"

namespace tessera {
namespace {

using namespace std::string_view_literals;

// Names the type a table row is decoded as. A row is plain data and can't carry a template
// argument, so this tag stands in for it and outcome turns it back into a type. The type decides
// the fault wording as well: the document `5` gives `expected struct Group` for Group and
// `expected a string` for Text.
enum class Doc { Auth, Settings, Group, Groups, Payload, Package, Text };

// Folds both results of a decode into one string, so that a row needs a single expected text.
// Acceptance loses its value here: a row that expects `ok` proves that the input is read, not what
// it is read as.
template <class T>
std::string outcome_of(std::string_view text) {
  const auto result = json_decode<T>(text);
  return result ? "ok" : result.error();
}

// "ok" when the document decodes, otherwise the reader's fault text.
std::string outcome(Doc doc, std::string_view text) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when Doc grows. Until a new tag has its own case it reaches the last return, and its rows fail
  // against that text rather than pass unseen.
  switch (doc) {
    case Doc::Auth:
      return outcome_of<PasswordAuthData>(text);
    case Doc::Settings:
      return outcome_of<AppSettings>(text);
    case Doc::Group:
      return outcome_of<Group>(text);
    case Doc::Groups:
      return outcome_of<std::vector<Group>>(text);
    case Doc::Payload:
      return outcome_of<EncryptedPayload>(text);
    case Doc::Package:
      return outcome_of<ExportPackage>(text);
    case Doc::Text:
      return outcome_of<std::string>(text);
  }
  // Reached just for a value outside the cases above; it also gives the function a return on every
  // path.
  return "unknown document kind";
}

// One input with the exact outcome it must have. The members are views of and pointers to string
// literals, which live as long as the program, so rows own nothing and several tests can walk the
// table.
struct ReaderCase {
  const char* name;
  Doc doc;
  // The `sv` suffix on the rows matters: the length then comes from the literal, so the row with a
  // raw NUL keeps its three bytes, where a conversion from a C string would stop at the NUL.
  std::string_view input;  // may hold NUL bytes and invalid UTF-8
  // Compared as a whole, position included. A wrong column is therefore a failure even when the
  // kind of fault is right.
  const char* expected;
};

// Columns count bytes, not letters, and start again at 0 after a line feed. A wrong scalar is
// reported once it has been read (`{"salt":5}` gives 9), a wrong list or object before its bracket
// (`{"salt":[]}` gives 8), a missing field at the closing brace, a control character at that byte,
// and invalid UTF-8 at the closing quote. Floats appear in faults after rounding:
// 9007199254740993.0 lies midway between two doubles and prints as the even one,
// 9007199254740992.0.
const ReaderCase kReaderCases[] = {
    {"empty input", Doc::Auth, ""sv, "EOF while parsing a value at line 1 column 0"},
    {"blank input", Doc::Auth, "   "sv, "EOF while parsing a value at line 1 column 3"},
    {"end after colon", Doc::Auth, "{\"salt\":"sv, "EOF while parsing a value at line 1 column 8"},
    {"end after comma in object", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\","sv,
     "EOF while parsing a value at line 1 column 23"},
    {"end inside object", Doc::Auth, "{\"salt\":\"x\""sv, "EOF while parsing an object at line 1 column 11"},
    {"end after opening brace", Doc::Auth, "{ "sv, "EOF while parsing an object at line 1 column 2"},
    {"end after key", Doc::Auth, "{\"salt\""sv, "EOF while parsing an object at line 1 column 7"},
    {"end inside string", Doc::Auth, "{\"salt\":\"x"sv, "EOF while parsing a string at line 1 column 10"},
    {"end inside list of groups", Doc::Groups, "["sv, "EOF while parsing a list at line 1 column 1"},
    {"end inside columns", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":["sv,
     "EOF while parsing a list at line 1 column 32"},
    {"end inside skipped list", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":[1"sv,
     "EOF while parsing a list at line 1 column 29"},
    {"end inside skipped object", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":{\"a\":1"sv,
     "EOF while parsing an object at line 1 column 33"},
    {"end after comma in list", Doc::Groups, "[{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":[]},"sv,
     "EOF while parsing a value at line 1 column 46"},
    {"end inside escape", Doc::Text, "\"ab\\"sv, "EOF while parsing a string at line 1 column 4"},
    {"end inside hex escape", Doc::Text, "\"\\u00"sv, "EOF while parsing a string at line 1 column 5"},
    {"end after lone high surrogate", Doc::Text, "\"\\ud800"sv, "EOF while parsing a string at line 1 column 7"},
    {"end after minus", Doc::Text, "-"sv, "EOF while parsing a value at line 1 column 1"},
    {"end after decimal point", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1."sv,
     "EOF while parsing a value at line 1 column 72"},
    {"end after exponent mark", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1e"sv,
     "EOF while parsing a value at line 1 column 72"},
    {"end inside literal", Doc::Settings, "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":tr"sv,
     "EOF while parsing a value at line 1 column 50"},
    {"word after document", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\"} x"sv,
     "trailing characters at line 1 column 25"},
    {"second document", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\"}{\"salt\":\"x\",\"hash\":\"y\"}"sv,
     "trailing characters at line 1 column 24"},
    {"trailing line feeds", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\"}\n\n"sv, "ok"},
    {"trailing blanks all kinds", Doc::Auth, " \t\r\n{\"salt\":\"x\",\"hash\":\"y\"} \t\r\n"sv, "ok"},
    {"carriage return is an ordinary byte", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\"}\r\r\nz"sv,
     "trailing characters at line 2 column 1"},
    {"garbage on a later line", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\"}\n\n  x"sv,
     "trailing characters at line 3 column 3"},
    {"second string", Doc::Text, "\"a\" \"b\""sv, "trailing characters at line 1 column 5"},
    {"trailing comma in object", Doc::Auth, "{\"salt\":\"x\",}"sv, "trailing comma at line 1 column 13"},
    {"trailing comma in list", Doc::Groups, "[{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":[]},]"sv,
     "trailing comma at line 1 column 47"},
    {"trailing comma in cells", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":{\"c\":\"v\",}}]}"sv,
     "trailing comma at line 1 column 91"},
    {"trailing comma after line feed", Doc::Auth, "{\"salt\"\n:\n\"x\"\n,\"hash\":\"y\"\n,\n}"sv,
     "trailing comma at line 6 column 1"},
    {"missing colon", Doc::Auth, "{\"salt\" \"x\"}"sv, "expected `:` at line 1 column 9"},
    {"missing comma in object", Doc::Auth, "{\"salt\":\"x\" \"hash\":\"y\"}"sv,
     "expected `,` or `}` at line 1 column 13"},
    {"missing comma in list", Doc::Groups, "[{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":[]} {}]"sv,
     "expected `,` or `]` at line 1 column 47"},
    {"list closed by brace", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":[}"sv,
     "expected value at line 1 column 33"},
    {"unquoted key", Doc::Auth, "{a:1}"sv, "key must be a string at line 1 column 2"},
    {"number key", Doc::Auth, "{\"salt\":\"x\",1:2}"sv, "key must be a string at line 1 column 13"},
    {"comma first in object", Doc::Auth, "{,\"salt\":\"x\"}"sv, "key must be a string at line 1 column 2"},
    {"comma first in list", Doc::Groups, "[,]"sv, "expected value at line 1 column 2"},
    {"garbage value", Doc::Auth, "{\"salt\":x}"sv, "expected value at line 1 column 9"},
    {"garbage document", Doc::Auth, "x"sv, "expected value at line 1 column 1"},
    {"byte order mark", Doc::Auth, "\xef\xbb\xbf{}"sv, "expected value at line 1 column 1"},
    {"single quotes", Doc::Text, "'a'"sv, "expected value at line 1 column 1"},
    {"skipped list trailing comma", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":[1,]}"sv,
     "trailing comma at line 1 column 31"},
    {"skipped object trailing comma", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":{\"a\":1,}}"sv,
     "trailing comma at line 1 column 35"},
    {"skipped list trailing comma before any field", Doc::Payload, "{\"x\":[1,]}"sv,
     "trailing comma at line 1 column 9"},
    {"skipped nested trailing comma", Doc::Payload, "{\"x\":{\"a\":[{},]}}"sv, "trailing comma at line 1 column 15"},
    {"skipped list missing comma", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":[1 2]}"sv,
     "expected `,` or `]` at line 1 column 31"},
    {"skipped object missing colon", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":{\"a\" 1}}"sv,
     "expected `:` at line 1 column 33"},
    {"skipped misspelt literal", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":fals}"sv,
     "expected ident at line 1 column 32"},
    {"skipped malformed number", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":-}"sv,
     "invalid number at line 1 column 29"},
    // A skipped value is never decoded: any number and any well-formed escape passes.
    {"skipped huge number", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":1e999}"sv, "ok"},
    {"skipped number beyond a double before any field", Doc::Payload, "{\"x\":1e400}"sv,
     "missing field `version` at line 1 column 11"},
    {"skipped number just past the largest double", Doc::Payload, "{\"x\":[-1.7976931348623159e308]}"sv,
     "missing field `version` at line 1 column 31"},
    {"skipped number with huge exponent", Doc::Payload, "{\"x\":1e99999999999}"sv,
     "missing field `version` at line 1 column 19"},
    {"skipped number below the smallest double", Doc::Payload, "{\"x\":1e-400}"sv,
     "missing field `version` at line 1 column 12"},
    {"skipped minus at end", Doc::Payload, "{\"x\":-"sv, "EOF while parsing a value at line 1 column 6"},
    {"skipped decimal point at end", Doc::Payload, "{\"x\":{\"a\":1."sv,
     "EOF while parsing a value at line 1 column 12"},
    {"skipped control character", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":\"a\x01\"}"sv,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 30"},
    {"skipped raw tab", Doc::Payload, "{\"x\":\"a\tb\"}"sv,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
    {"skipped raw tab in a key", Doc::Payload, "{\"x\":{\"a\tb\":1}}"sv,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
    {"skipped bad escape", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":\"\\q\"}"sv,
     "invalid escape at line 1 column 30"},
    {"skipped lone surrogate", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":\"\\udc00\"}"sv, "ok"},
    {"skipped high surrogate then quote", Doc::Payload, "{\"x\":\"\\ud800\"}"sv,
     "missing field `version` at line 1 column 14"},
    {"skipped high surrogate then non-surrogate in a key", Doc::Payload, "{\"x\":{\"\\ud800\\u0041\":1}}"sv,
     "missing field `version` at line 1 column 24"},
    {"skipped escape with a bad hex digit", Doc::Payload, "{\"x\":\"\\ud8x0\"}"sv,
     "invalid escape at line 1 column 11"},
    {"skipped number malformed after its point", Doc::Payload, "{\"x\":1.e5}"sv, "invalid number at line 1 column 8"},
    {"skipped exponent without digits", Doc::Payload, "{\"x\":1e+}"sv, "invalid number at line 1 column 9"},
    {"skipped exponent at end", Doc::Payload, "{\"x\":1E-"sv, "EOF while parsing a value at line 1 column 8"},
    {"kept exponent at end", Doc::Payload, "{\"version\":1E-"sv, "EOF while parsing a value at line 1 column 14"},
    {"skipped number with a leading zero", Doc::Payload, "{\"x\":[012]}"sv, "invalid number at line 1 column 8"},
    {"skipped surrogate pair", Doc::Payload, "{\"x\":\"\\ud83d\\ude00\"}"sv,
     "missing field `version` at line 1 column 20"},
    {"skipped invalid utf8", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"z\":\"\xff\"}"sv,
     "invalid unicode code point at line 1 column 30"},
    {"skipped utf8 sequence cut by an escape", Doc::Payload, "{\"x\":\"\xe3\x81\\n\x82\"}"sv,
     "invalid unicode code point at line 1 column 12"},
    {"skipped utf8 around escapes", Doc::Payload, "{\"x\":\"\xe3\x81\x82\\n\xe6\x97\xa5\\u00e9\xc3\xa9\"}"sv,
     "missing field `version` at line 1 column 24"},
    {"skipped every kind", Doc::Auth,
     "{\"salt\":\"x\",\"hash\":\"y\",\"z\":[null,true,false,-1.5e-3,\"s\\n\",{\"k\":[{}]},[]]}"sv, "ok"},
    {"misspelt true", Doc::Auth, "{\"salt\":tru}"sv, "expected ident at line 1 column 12"},
    {"misspelt null", Doc::Auth, "{\"salt\":nul}"sv, "expected ident at line 1 column 12"},
    {"misspelt false", Doc::Settings, "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":falsy}"sv,
     "expected ident at line 1 column 53"},
    {"leading zero", Doc::Auth, "{\"salt\":01}"sv, "invalid number at line 1 column 10"},
    {"minus alone", Doc::Auth, "{\"salt\":-}"sv, "invalid number at line 1 column 10"},
    {"minus then letter", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":-x}"sv,
     "invalid number at line 1 column 72"},
    {"no digit after point", Doc::Auth, "{\"salt\":1.}"sv, "invalid number at line 1 column 11"},
    {"no digit after point before exponent", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1.e5}"sv,
     "invalid number at line 1 column 73"},
    {"no digit in exponent", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1e+}"sv,
     "invalid number at line 1 column 74"},
    {"plus sign", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":+1}"sv,
     "expected value at line 1 column 71"},
    {"number too large for a float", Doc::Auth, "{\"salt\":1e999}"sv, "number out of range at line 1 column 13"},
    {"number too large for u32 as float", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1e400}"sv,
     "number out of range at line 1 column 75"},
    {"huge exponent of zero", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":0e99999999999}"sv,
     "invalid type: floating point `0.0`, expected u32 at line 1 column 83"},
    {"unknown escape", Doc::Auth, "{\"salt\":\"\\q\"}"sv, "invalid escape at line 1 column 11"},
    {"bad hex digit", Doc::Text, "\"\\u12x4\""sv, "invalid escape at line 1 column 6"},
    {"short hex escape", Doc::Text, "\"\\u12\""sv, "EOF while parsing a string at line 1 column 6"},
    {"raw tab in string", Doc::Auth, "{\"salt\":\"a\tb\"}"sv,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
    {"raw line feed in string", Doc::Auth, "{\"salt\":\"a\nb\"}"sv,
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"raw nul in string", Doc::Text, "\"\x00\""sv,
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
    {"high surrogate then letter", Doc::Text, "\"\\ud800x\""sv, "unexpected end of hex escape at line 1 column 8"},
    {"high surrogate then quote", Doc::Text, "\"\\ud800\""sv, "unexpected end of hex escape at line 1 column 8"},
    {"high surrogate then other escape", Doc::Text, "\"\\ud800\\n\""sv,
     "unexpected end of hex escape at line 1 column 9"},
    {"high surrogate then non-surrogate", Doc::Text, "\"\\ud800\\u0041\""sv,
     "lone leading surrogate in hex escape at line 1 column 13"},
    {"two high surrogates", Doc::Text, "\"\\ud800\\ud800\""sv,
     "lone leading surrogate in hex escape at line 1 column 13"},
    {"lone low surrogate", Doc::Text, "\"\\udc00\""sv, "lone leading surrogate in hex escape at line 1 column 7"},
    {"invalid utf8 byte", Doc::Auth, "{\"salt\":\"\xff\"}"sv, "invalid unicode code point at line 1 column 11"},
    {"truncated utf8 sequence", Doc::Text, "\"\xe3\x81\""sv, "invalid unicode code point at line 1 column 4"},
    {"encoded surrogate", Doc::Text, "\"\xed\xa0\x80\""sv, "invalid unicode code point at line 1 column 5"},
    {"overlong encoding", Doc::Text, "\"\xc0\xaf\""sv, "invalid unicode code point at line 1 column 4"},
    {"column counts bytes", Doc::Auth, "{\"salt\":\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\",\"hash\":5}"sv,
     "invalid type: integer `5`, expected a string at line 1 column 28"},
    {"position on a later line", Doc::Settings,
     "{\n  \"theme\": \"\xe3\x83\x86\xe3\x83\xbc\xe3\x83\x9e\",\n  \"language\": \"ja\",\n  \"auto_lock_enabled\": 1\n}"sv,
     "invalid type: integer `1`, expected a boolean at line 4 column 24"},
    {"fault right after a line feed", Doc::Auth, "{\"salt\":\"x\",\n"sv,
     "EOF while parsing a value at line 2 column 0"},
    {"missing field in empty object", Doc::Auth, "{}"sv, "missing field `salt` at line 1 column 2"},
    {"missing field reported at closing brace", Doc::Auth, "{\n  \"b\": 1\n}"sv,
     "missing field `salt` at line 3 column 1"},
    {"missing second field", Doc::Auth, "{\"salt\":\"x\"}"sv, "missing field `hash` at line 1 column 12"},
    {"missing auto_lock_time", Doc::Settings, "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true}"sv,
     "missing field `auto_lock_time` at line 1 column 53"},
    {"row without cells", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":[{\"id\":\"r\"}]}"sv,
     "missing field `cells` at line 1 column 52"},
    {"column without name", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\"}],\"rows\":[]}"sv,
     "missing field `name` at line 1 column 42"},
    {"package without groups", Doc::Package, "{\"version\":1}"sv, "missing field `groups` at line 1 column 13"},
    {"duplicate field", Doc::Auth, "{\"salt\":\"x\",\"salt\":\"y\"}"sv, "duplicate field `salt` at line 1 column 18"},
    {"duplicate field before blank", Doc::Auth, "{\"salt\":\"x\",\"salt\" :\"y\"}"sv,
     "duplicate field `salt` at line 1 column 19"},
    {"duplicate field before closing brace", Doc::Auth, "{\"salt\":\"x\",\"salt\"}"sv,
     "duplicate field `salt` at line 1 column 19"},
    {"duplicate field after all fields", Doc::Auth, "{\"salt\":\"x\",\"hash\":\"y\",\"salt\":5}"sv,
     "duplicate field `salt` at line 1 column 29"},
    {"duplicate isPassword", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\",\"isPassword\":true,\"isPassword\":true}],\"rows\":[]}"sv,
     "duplicate field `isPassword` at line 1 column 83"},
    {"duplicate rows", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":[],\"rows\":[]}"sv,
     "duplicate field `rows` at line 1 column 50"},
    {"duplicate unknown key is skipped", Doc::Auth, "{\"salt\":\"x\",\"z\":1,\"z\":2,\"hash\":\"y\"}"sv, "ok"},
    {"first fault wins over missing field", Doc::Auth, "{\"salt\":5}"sv,
     "invalid type: integer `5`, expected a string at line 1 column 9"},
    {"first fault wins over duplicate", Doc::Auth, "{\"hash\":null,\"hash\":\"y\"}"sv,
     "invalid type: null, expected a string at line 1 column 12"},
    {"integer for text", Doc::Auth, "{\"salt\":5}"sv,
     "invalid type: integer `5`, expected a string at line 1 column 9"},
    {"integer for text after blank", Doc::Auth, "{\"salt\": 5}"sv,
     "invalid type: integer `5`, expected a string at line 1 column 10"},
    {"negative integer for text", Doc::Auth, "{\"salt\":-1}"sv,
     "invalid type: integer `-1`, expected a string at line 1 column 10"},
    {"float for text", Doc::Auth, "{\"salt\":1.5}"sv,
     "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
    {"null for text", Doc::Auth, "{\"salt\":null}"sv, "invalid type: null, expected a string at line 1 column 12"},
    {"true for text", Doc::Auth, "{\"salt\":true}"sv,
     "invalid type: boolean `true`, expected a string at line 1 column 12"},
    {"list for text", Doc::Auth, "{\"salt\":[]}"sv, "invalid type: sequence, expected a string at line 1 column 8"},
    {"object for text", Doc::Auth, "{\"salt\":{}}"sv, "invalid type: map, expected a string at line 1 column 8"},
    {"object for text after blanks", Doc::Auth, "{\"salt\":\n  {}}"sv,
     "invalid type: map, expected a string at line 2 column 2"},
    {"text for boolean", Doc::Settings, "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":\"true\"}"sv,
     "invalid type: string \"true\", expected a boolean at line 1 column 54"},
    {"integer for boolean", Doc::Settings, "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":1}"sv,
     "invalid type: integer `1`, expected a boolean at line 1 column 49"},
    {"null for boolean", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\",\"isPassword\":null}],\"rows\":[]}"sv,
     "invalid type: null, expected a boolean at line 1 column 70"},
    {"text for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":\"5\"}"sv,
     "invalid type: string \"5\", expected u32 at line 1 column 73"},
    {"escaped text in fault", Doc::Settings,
     "{\"auto_lock_time\":\"q\\\"\\\\\\n\\t\\r\\u0000\\u001f\\u007f\\u0080\\u009f\xc3\xa9\xe6\x97\xa5\"}"sv,
     "invalid type: string \"q\\\"\\\\\\n\\t\\r\\0\\u{1f}\\u{7f}\\u{80}\\u{9f}\xc3\xa9\xe6\x97\xa5\", expected u32 at "
     "line 1 column 66"},
    {"raw japanese text in fault", Doc::Settings,
     "{\"auto_lock_time\":\"\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xb3 \xe6\x97\xa5\xe6\x9c\xac\"}"sv,
     "invalid type: string \"\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xb3 \xe6\x97\xa5\xe6\x9c\xac\", expected u32 at line 1 "
     "column 36"},
    {"boolean for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":false}"sv,
     "invalid type: boolean `false`, expected u32 at line 1 column 75"},
    {"null for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":null}"sv,
     "invalid type: null, expected u32 at line 1 column 74"},
    {"list for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":[5]}"sv,
     "invalid type: sequence, expected u32 at line 1 column 70"},
    {"fraction for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1.5}"sv,
     "invalid type: floating point `1.5`, expected u32 at line 1 column 73"},
    {"whole float for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":7.0}"sv,
     "invalid type: floating point `7.0`, expected u32 at line 1 column 73"},
    {"exponent for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1e20}"sv,
     "invalid type: floating point `1e+20`, expected u32 at line 1 column 74"},
    {"small exponent for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":5e-7}"sv,
     "invalid type: floating point `5e-7`, expected u32 at line 1 column 74"},
    {"small fraction for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":0.0001}"sv,
     "invalid type: floating point `0.0001`, expected u32 at line 1 column 76"},
    {"halfway decimal rounds to even", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":9007199254740993.0}"sv,
     "invalid type: floating point `9007199254740992.0`, expected u32 at line 1 column 88"},
    {"negative halfway decimal rounds to even", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":-9007199254740993.0}"sv,
     "invalid type: floating point `-9007199254740992.0`, expected u32 at line 1 column 89"},
    {"digits past the 19th decide rounding", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":9007199254740993.00000000000000000001}"sv,
     "invalid type: floating point `9007199254740994.0`, expected u32 at line 1 column 107"},
    {"long decimal of a double", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":0.1000000000000000055511151231257827021181583404541015625}"sv,
     "invalid type: floating point `0.1`, expected u32 at line 1 column 127"},
    {"just above half the smallest double", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":2.4703282292062328e-324}"sv,
     "invalid type: floating point `5e-324`, expected u32 at line 1 column 93"},
    {"just below half the smallest double", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":2.4703282292062327e-324}"sv,
     "invalid type: floating point `0.0`, expected u32 at line 1 column 93"},
    {"below the smallest double", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1e-400}"sv,
     "invalid type: floating point `0.0`, expected u32 at line 1 column 76"},
    {"negative below the smallest double", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":-1e-400}"sv,
     "invalid type: floating point `-0.0`, expected u32 at line 1 column 77"},
    {"largest double", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1.7976931348623158e308}"sv,
     "invalid type: floating point `1.7976931348623157e+308`, expected u32 at line 1 column 92"},
    {"just past the largest double", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1.7976931348623159e308}"sv,
     "number out of range at line 1 column 92"},
    {"plain large float for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":1e15}"sv,
     "invalid type: floating point `1000000000000000.0`, expected u32 at line 1 column 74"},
    {"minus zero for u32", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":-0}"sv,
     "invalid type: floating point `-0.0`, expected u32 at line 1 column 72"},
    {"integer beyond 64 bits", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":18446744073709551616}"sv,
     "invalid type: floating point `1.8446744073709552e+19`, expected u32 at line 1 column 90"},
    {"negative integer beyond 64 bits", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":-9223372036854775809}"sv,
     "invalid type: floating point `-9.223372036854776e+18`, expected u32 at line 1 column 90"},
    {"u32 above range", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":4294967296}"sv,
     "invalid value: integer `4294967296`, expected u32 at line 1 column 80"},
    {"u32 negative", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":-1}"sv,
     "invalid value: integer `-1`, expected u32 at line 1 column 72"},
    {"u32 most negative", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":-9223372036854775808}"sv,
     "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 90"},
    {"u8 above range", Doc::Payload, "{\"version\":256,\"salt\":\"s\",\"nonce\":\"n\",\"ciphertext\":\"c\"}"sv,
     "invalid value: integer `256`, expected u8 at line 1 column 14"},
    {"u8 negative", Doc::Payload, "{\"version\":-1,\"salt\":\"s\",\"nonce\":\"n\",\"ciphertext\":\"c\"}"sv,
     "invalid value: integer `-1`, expected u8 at line 1 column 13"},
    {"u8 text", Doc::Payload, "{\"version\":\"1\",\"salt\":\"s\",\"nonce\":\"n\",\"ciphertext\":\"c\"}"sv,
     "invalid type: string \"1\", expected u8 at line 1 column 14"},
    {"u64 max for u8", Doc::Payload, "{\"version\":18446744073709551615}"sv,
     "invalid value: integer `18446744073709551615`, expected u8 at line 1 column 31"},
    {"null cell", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":{\"c\":null}}]}"sv,
     "invalid type: null, expected a string at line 1 column 90"},
    {"number cell", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":{\"c\":5}}]}"sv,
     "invalid type: integer `5`, expected a string at line 1 column 87"},
    {"list cell", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":{\"c\":[\"x\"]}}]}"sv,
     "invalid type: sequence, expected a string at line 1 column 86"},
    {"cells as list", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":[]}]}"sv,
     "invalid type: sequence, expected a map at line 1 column 81"},
    {"cells as text", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":\"c\"}]}"sv,
     "invalid type: string \"c\", expected a map at line 1 column 84"},
    {"columns as object", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":{}}"sv,
     "invalid type: map, expected a sequence at line 1 column 31"},
    {"rows as null", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":null}"sv,
     "invalid type: null, expected a sequence at line 1 column 45"},
    {"groups as object", Doc::Groups, "{}"sv, "invalid type: map, expected a sequence at line 1 column 0"},
    {"groups as text", Doc::Groups, "\"g\""sv, "invalid type: string \"g\", expected a sequence at line 1 column 3"},
    {"group list holding a number", Doc::Groups, "[1]"sv,
     "invalid type: integer `1`, expected struct Group at line 1 column 2"},
    {"package groups as object", Doc::Package, "{\"version\":1,\"groups\":{}}"sv,
     "invalid type: map, expected a sequence at line 1 column 22"},
    {"integer document for a record", Doc::Group, "5"sv,
     "invalid type: integer `5`, expected struct Group at line 1 column 1"},
    {"text document for a record", Doc::Settings, "\"x\""sv,
     "invalid type: string \"x\", expected struct AppSettings at line 1 column 3"},
    {"null document for a record", Doc::Payload, "null"sv,
     "invalid type: null, expected struct EncryptedPayload at line 1 column 4"},
    {"list document for a record", Doc::Settings, "[]"sv,
     "invalid type: sequence, expected struct AppSettings at line 1 column 0"},
    {"list document after blanks", Doc::Auth, "\n  [\"x\",\"y\"]"sv,
     "invalid type: sequence, expected struct PasswordAuthData at line 2 column 2"},
    {"list of lists for groups", Doc::Groups, "[[]]"sv,
     "invalid type: sequence, expected struct Group at line 1 column 1"},
    {"list for column", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":[[\"c\",\"n\",false]]}"sv,
     "invalid type: sequence, expected struct Column at line 1 column 32"},
    {"list for row", Doc::Group, "{\"id\":\"g\",\"name\":\"n\",\"columns\":[],\"rows\":[[\"r\",{}]]}"sv,
     "invalid type: sequence, expected struct Row at line 1 column 42"},
    {"list for package", Doc::Package, "[1,[]]"sv,
     "invalid type: sequence, expected struct ExportPackage at line 1 column 0"},
    {"list for payload", Doc::Payload, "[]"sv,
     "invalid type: sequence, expected struct EncryptedPayload at line 1 column 0"},
    {"object for string document", Doc::Text, "{}"sv, "invalid type: map, expected a string at line 1 column 0"},
    {"integer for string document", Doc::Text, "5"sv,
     "invalid type: integer `5`, expected a string at line 1 column 1"},
    {"plain column", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[]}"sv, "ok"},
    {"empty cells", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":{}}]}"sv,
     "ok"},
    {"empty cell text", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":{\"c\":\"\"}}]}"sv,
     "ok"},
    {"repeated cell key keeps last", Doc::Group,
     "{\"id\":\"g\",\"name\":\"n\",\"columns\":[{\"id\":\"c\",\"name\":\"n\"}],\"rows\":[{\"id\":\"r\",\"cells\":{\"c\":\"first\",\"d\":\"x\",\"c\":\"last\"}}]}"sv,
     "ok"},
    {"extra key on group", Doc::Group,
     "{\"id\":\"g\",\"colour\":\"#ff0000\",\"name\":\"n\",\"columns\":[],\"rows\":[]}"sv, "ok"},
    {"keys in any order", Doc::Settings,
     "{\"auto_lock_time\":5,\"auto_lock_enabled\":false,\"language\":\"en\",\"theme\":\"dark\"}"sv, "ok"},
    {"payload version seven", Doc::Payload, "{\"version\":7,\"salt\":\"s\",\"nonce\":\"n\",\"ciphertext\":\"c\"}"sv,
     "ok"},
    {"u8 maximum", Doc::Payload, "{\"version\":255,\"salt\":\"s\",\"nonce\":\"n\",\"ciphertext\":\"c\"}"sv, "ok"},
    {"u32 maximum", Doc::Settings,
     "{\"theme\":\"t\",\"language\":\"l\",\"auto_lock_enabled\":true,\"auto_lock_time\":4294967295}"sv, "ok"},
    {"escapes", Doc::Text, "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\u65e5\\ud83d\\ude00\""sv, "ok"},
    {"raw utf8", Doc::Text, "\"\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xb3\xf0\x9f\x98\x80\""sv, "ok"},
    {"pretty document", Doc::Package,
     "{\n  \"version\": 1,\n  \"groups\": [\n    {\n      \"id\": \"g\",\n      \"name\": \"n\",\n      \"columns\": [],\n      \"rows\": []\n    }\n  ]\n}"sv,
     "ok"},
    {"empty group list", Doc::Groups, " [ ] "sv, "ok"},
};

// Goes on after a mismatch, so one run lists every row whose outcome has changed; the trace puts
// the row's name into the message, as the inputs alone are hard to tell apart. Kept and skipped
// values have rows of their own because their rules differ: `1e999` is out of range as `salt` but
// accepted under the unknown key `z`.
TEST(JsonReader, FaultsAndAcceptanceFollowTheReadingRules) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.doc, c.input), c.expected);
  }
}

// Reads the salt from a cut-off beginning of a payload, so the text needn't be complete beyond the
// `ciphertext` key. One row stops right after that key, without its colon, and still yields the
// salt. What comes before the key is held to the rules: a missing comma, a second `salt` or a salt
// that isn't a text yields nothing.
TEST(JsonReader, PayloadSaltIsReadFromTheStartAloneWhenItComesBeforeTheCiphertext) {
  struct Case {
    const char* name;
    std::string_view start;
    // std::nullopt is the one answer for each row in which the start doesn't settle the salt; no
    // fault text tells them apart. It covers even a payload whose salt stands behind the
    // ciphertext, so nullopt doesn't mean that the payload is malformed.
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"as written, the ciphertext cut short",
       "{\n  \"version\": 1,\n  \"salt\": \"c2FsdA==\",\n  \"nonce\": \"bg==\",\n"
       "  \"ciphertext\": \"QUJD"sv,
       "c2FsdA=="},
      {"escapes in keys and values", R"({"s\u0061lt":"a\/b","ciphertext":)"sv, "a/b"},
      {"unknown members skipped", R"({"extra":{"salt":"no"},"salt":"yes","ciphertext")"sv, "yes"},
      {"salt after the ciphertext", R"({"version":1,"ciphertext":"QUJD","salt":"c2FsdA=="})"sv, std::nullopt},
      {"no ciphertext within the start", R"({"version":1,"salt":"c2FsdA==","nonce":"bg)"sv, std::nullopt},
      {"whole payload without a ciphertext", R"({"version":1,"salt":"c2FsdA=="})"sv, std::nullopt},
      {"ciphertext without a salt", R"({"version":1,"ciphertext":"QUJD")"sv, std::nullopt},
      {"salt given twice", R"({"salt":"YQ==","salt":"Yg==","ciphertext":"")"sv, std::nullopt},
      {"salt not a text", R"({"salt":16,"ciphertext":"")"sv, std::nullopt},
      {"malformed before the ciphertext", R"({"version":1 "salt":"YQ==","ciphertext":"")"sv, std::nullopt},
      {"not an object", R"(["salt","ciphertext"])"sv, std::nullopt},
      {"empty", ""sv, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing with an optional keeps an absent salt distinct from an empty one.
    EXPECT_EQ(json_payload_salt_ahead(c.start), c.expected);
  }
}

// A secret text is read by the same rules as any text.
TEST(JsonReader, SecretTextReadsLikeAnyText) {
  for (const ReaderCase& c : kReaderCases) {
    // Record rows are left out because here the whole document is read as one string. The rows
    // kept include type faults, such as `{}` and `5`, so the secret reader must also say `expected
    // a string` in the same words.
    if (c.doc != Doc::Text) continue;
    SCOPED_TRACE(c.name);
    const auto plain = json_decode<std::string>(c.input);
    const auto secret = json_decode<SecretString>(c.input);
    // Agreement on success comes first and ends the test if it fails, since the branches below
    // read a value or an error from both results on the strength of `plain` alone.
    ASSERT_EQ(plain.has_value(), secret.has_value());
    if (plain) {
      EXPECT_EQ(secret->view(), *plain);
    } else {
      // Neither side is checked against the table here. The table's own test ties the plain
      // reading to the expected text, so equality is enough to carry those rules over to the
      // secret one.
      EXPECT_EQ(secret.error(), plain.error());
    }
  }
}

TEST(JsonReader, SecretTextKeepsLongValuesWhole) {
  const std::string long_secret(1000, 'k');
  const auto secret = json_decode<SecretString>("\"" + long_secret + "\\u00e9\"");
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->view(), long_secret + "\xc3\xa9");
}

TEST(JsonReader, TextEscapesDecodeToUtf8) {
  struct Case {
    std::string_view input;
    std::string_view decoded;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")"sv, "\"\\/\b\f\n\r\t"sv},
      {R"("\u0000")"sv, "\0"sv},
      {R"("\u0041\u00e9\u65E5")"sv, "A\xc3\xa9\xe6\x97\xa5"sv},
      {R"("\ud83d\ude00")"sv, "\xf0\x9f\x98\x80"sv},
      {R"("\uDBFF\uDFFF")"sv, "\xf4\x8f\xbf\xbf"sv},
      {"\"\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xb3\""sv, "\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xb3"sv},
      {"\"\x7f\""sv, "\x7f"sv},
      {"\"\""sv, ""sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto text = json_decode<std::string>(c.input);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.decoded);
  }
}

// Strings are scanned several bytes at a time: a byte that ends the plain
// run or breaks UTF-8 is found at every place within and across those steps.
TEST(JsonReader, EveryPlaceInALongTextIsChecked) {
  // A short fragment and what must become of it wherever it stands in the text. The fragments
  // cover what a fast scan has to notice: an escape, a control byte, and a byte outside ASCII,
  // valid or not. The 7F row guards the other side, as that byte is the last of ASCII and must
  // pass as plain text.
  struct Case {
    std::string_view written;  // put at each place of a run of plain letters
    std::string_view decoded;  // empty: refused with `fault`
    std::string_view fault;
  };
  // The lone C3 and 80 bytes break UTF-8 in opposite ways: C3 opens a two-byte sequence that the
  // next letter or the quote cuts off, and 80 continues a sequence that was not opened.
  const Case cases[] = {
      {"\\\""sv, "\""sv, {}},
      {"\\\\"sv, "\\"sv, {}},
      {"\\u00e9"sv, "\xc3\xa9"sv, {}},
      {"\xc3\xa9"sv, "\xc3\xa9"sv, {}},
      {"\xe6\x97\xa5"sv, "\xe6\x97\xa5"sv, {}},
      {"\x7f"sv, "\x7f"sv, {}},
      {"\x01"sv, {}, "control character (\\u0000-\\u001F) found while parsing a string at line 1 column "sv},
      {"\x1f"sv, {}, "control character (\\u0000-\\u001F) found while parsing a string at line 1 column "sv},
      {"\n"sv, {}, "control character (\\u0000-\\u001F) found while parsing a string at line 2 column "sv},
      {"\xff"sv, {}, "invalid unicode code point at line 1 column "sv},
      {"\xc3"sv, {}, "invalid unicode code point at line 1 column "sv},
      {"\x80"sv, {}, "invalid unicode code point at line 1 column "sv},
  };
  for (const Case& c : cases) {
    // Lengths 0 to 24 with each place from 0 to the length give 1 + 2 + ... + 25 = 325 texts for a
    // row, 3900 for the twelve rows. The letters on both sides matter: those before shift the
    // fragment against the steps of the scan, those after decide how much text is left behind it.
    for (std::size_t length = 0; length <= 24; ++length) {
      // `at <= length` includes the end, so the fragment also stands directly before the closing
      // quote; with length 0 it is the whole text.
      for (std::size_t at = 0; at <= length; ++at) {
        // Different letters on the two sides, so that runs joined in the wrong order make a text
        // that compares unequal.
        const std::string before(at, 'a');
        const std::string after(length - at, 'b');
        const std::string input = "\"" + before + std::string(c.written) + after + "\"";
        SCOPED_TRACE(input);
        const auto text = json_decode<std::string>(input);
        const auto kept = json_decode<SecretString>(input);
        // An empty decoded text marks refusal, so a row here can't ask for a fragment that is
        // accepted and decodes to nothing.
        if (c.decoded.empty()) {
          ASSERT_FALSE(text);
          // rfind with start 0 can match at the front alone, which makes it a test for a prefix.
          // The column left out doesn't follow one formula: with the fragment at place 3 among 5
          // letters, a 01 byte is reported at itself, column 5, and an FF byte at the closing
          // quote, column 8.
          EXPECT_EQ(text.error().rfind(c.fault, 0), 0u) << text.error();
          ASSERT_FALSE(kept);
          // Here the full texts are compared, so both readers must name the same column although
          // it isn't spelled out.
          EXPECT_EQ(kept.error(), text.error());
          continue;
        }
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, before + std::string(c.decoded) + after);
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_EQ(kept->view(), *text);
      }
    }
  }
}

// A column may leave out isPassword, which then reads as false, while a column without `name` is
// refused in the table. The writer spells the field out, so a document read and written back
// needn't be the same byte for byte: this one gains `"isPassword":false`.
TEST(JsonReader, ColumnWithoutIsPasswordIsPlainAndWrittenBackWithFalse) {
  const auto group = json_decode<Group>(R"({"id":"g","name":"n","columns":[{"id":"c","name":"x"}],"rows":[]})");
  ASSERT_TRUE(group) << group.error();
  ASSERT_EQ(group->columns.size(), 1u);
  EXPECT_FALSE(group->columns[0].is_password);
  EXPECT_EQ(json_encode(*group, JsonStyle::Compact),
            R"({"id":"g","name":"n","columns":[{"id":"c","name":"x","isPassword":false}],"rows":[]})");
}

// Unknown members stand before and between the known ones, at group level and inside a row, some
// with nested values, so that skipping has to land exactly on the next key. The decoded records
// don't carry them, hence a read followed by a write drops them for good.
TEST(JsonReader, UnknownKeysAreSkippedAndGoneAfterTheNextWrite) {
  const auto group = json_decode<Group>(
      R"({"colour":{"r":[255,0,0]},"id":"g","name":"n","columns":[],"x":null,"rows":[{"id":"r","y":[1],"cells":{}}]})");
  ASSERT_TRUE(group) << group.error();
  EXPECT_EQ(json_encode(*group, JsonStyle::Compact),
            R"({"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{}}]})");
}

// Cells have free keys, so a repeated key replaces the earlier value, where a repeated record
// field such as `salt` is a `duplicate field` fault. The empty string is a key like any other.
// Here `c` ends as `last`, which leaves two entries, and comparing with a map keeps the written
// order out of the check.
TEST(JsonReader, RepeatedCellKeyKeepsTheLastValue) {
  const auto group = json_decode<Group>(
      R"({"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"c":"first","":"","c":"last"}}]})");
  ASSERT_TRUE(group) << group.error();
  ASSERT_EQ(group->rows.size(), 1u);
  const std::map<std::string, std::string> expected{{"c", "last"}, {"", ""}};
  EXPECT_EQ(group->rows[0].cells, expected);
}

// The inputs list the fields in another order than the braced expected records, so a reader that
// filled fields by position would fail. Versions 7 and 0 pass too: decoding checks that the number
// fits its type and takes no view on whether that version is supported.
TEST(JsonReader, RecordsReadTheirFieldsInAnyOrder) {
  const auto settings = json_decode<AppSettings>(
      R"({"auto_lock_time":4294967295,"auto_lock_enabled":false,"language":"en","theme":"dark"})");
  ASSERT_TRUE(settings) << settings.error();
  // 4294967295 is the largest u32 and must survive unchanged; the table refuses 4294967296 as an
  // invalid value.
  EXPECT_EQ(*settings, (AppSettings{"dark", "en", false, 4294967295u}));

  const auto payload = json_decode<EncryptedPayload>(R"({"ciphertext":"c","nonce":"n","salt":"s","version":7})");
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(*payload, (EncryptedPayload{7, "s", "n", "c"}));

  const auto package = json_decode<ExportPackage>(R"({"groups":[],"version":0})");
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(*package, (ExportPackage{0, {}}));
}

// Nesting of `levels` arrays and objects, alternating, the innermost empty.
std::string nested(std::size_t levels) {
  // The closing brackets are gathered in opening order and reversed at the end, since the last one
  // opened is the first to close. For three levels `open` grows to `[{"k":[` and the closing part
  // is `]}]`, giving `[{"k":[]}]`. Alternating the two kinds makes one depth count cover arrays
  // and objects together.
  std::string open;
  std::string close;
  for (std::size_t i = 0; i < levels; ++i) {
    // Counting from 0, even places are arrays, so the outermost level is an array; zero levels
    // give an empty string.
    const bool array = i % 2 == 0;
    open += array ? "[" : "{";
    close += array ? ']' : '}';
    // The innermost object gets no key, because a key without a value would be a syntax fault: two
    // levels give `[{}]`.
    if (!array && i + 1 < levels) open += "\"k\":";
  }
  // Built back to front: GCC's -O3 sees a false overlap in inserting at 0.
  std::reverse(close.begin(), close.end());
  return open + close;
}

// Position of the opening bracket of nesting level `level` within `nested`.
std::size_t bracket_offset(std::size_t level) {
  // Levels count from 1 here, against 0 in the loop of nested, so odd levels are the arrays. Each
  // array around the wanted bracket adds the one byte `[`, each object the five bytes `{"k":`.
  // Level 3 thus lies at 1 + 5 = 6, the second `[` in `[{"k":[`. A change to the text nested
  // builds needs the same change here.
  std::size_t offset = 0;
  for (std::size_t i = 1; i < level; ++i) offset += i % 2 == 1 ? std::size_t{1} : std::size_t{5};
  return offset;
}

// The limit is on the document as a whole: levels opened by records and lists and levels inside a
// skipped value add up to one count. Each row places the nested value under an unknown key
// somewhere in a known structure, and the levels already open there lower what the value itself
// may use.
TEST(JsonReader, NestingOf127LevelsIsAcceptedAnd128Refused) {
  struct Case {
    const char* name;
    Doc doc;
    std::string prefix;         // up to the nested value
    std::string suffix;         // after it
    // Has to match the brackets left open in `prefix`. In the group list row these are the list,
    // the group, its `rows` list and the row, so 4, and the nested value may itself hold 127 - 4 =
    // 123 levels.
    std::size_t levels_around;  // arrays and objects of the prefix that enclose the value
  };
  const Case cases[] = {
      {"under a skipped key of a record", Doc::Auth, R"({"salt":"x","hash":"y","deep":)", "}", 1},
      {"under a skipped key before the fields", Doc::Settings, R"({"deep":)",
       R"(,"theme":"t","language":"l","auto_lock_enabled":true,"auto_lock_time":1})", 1},
      {"under a skipped key of a row in a group list", Doc::Groups,
       R"([{"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{},"deep":)", "}]}]", 4},
      {"under a skipped key of a column in a package", Doc::Package,
       R"({"version":1,"groups":[{"id":"g","name":"n","columns":[{"id":"c","name":"n","deep":)", "}],\"rows\":[]}]}",
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t deepest_accepted = 127 - c.levels_around;
    EXPECT_EQ(outcome(c.doc, c.prefix + nested(deepest_accepted) + c.suffix), "ok");
    // One level more, so that the innermost bracket is the one refused. The suffix still follows
    // but plays no part, as the reported fault comes before it.
    const std::string refused = c.prefix + nested(deepest_accepted + 1) + c.suffix;
    const std::size_t column = c.prefix.size() + bracket_offset(deepest_accepted + 1) + 1;
    EXPECT_EQ(outcome(c.doc, refused), "recursion limit exceeded at line 1 column " + std::to_string(column));
  }
}

// The object is level 1 and the 127 brackets on the second line reach 128, so the last opening one
// is refused. The line feed resets the column but not the depth: the column is 127, without the
// nine bytes of the first line. The depth fault also comes before the missing `salt`, which would
// be reported at the closing brace.
TEST(JsonReader, NestingLimitCountsSkippedValuesOnEveryLine) {
  const std::string refused = "{\"deep\":\n" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(outcome(Doc::Auth, refused), "recursion limit exceeded at line 2 column 127");
}

// 200 levels would exceed the limit, yet a cell has to be a text, so the first bracket already
// settles the fault. The column is 65, the length of the text up to and including `"c":`, because
// a wrong list is reported before its bracket.
TEST(JsonReader, CellValuesAreRefusedAsTextsBeforeTheirDepthMatters) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string group = R"({"id":"g","name":"n","columns":[],"rows":[{"id":"r","cells":{"c":)" + deep + "}}]}";
  EXPECT_EQ(outcome(Doc::Group, group), "invalid type: sequence, expected a string at line 1 column 65");
}

// Large lists decode in one linear pass; a quadratic reader would time out.
TEST(JsonReader, LargeGroupListRoundTrips) {
  // 40 groups of 2000 rows make 80,000 rows and 160,000 cells. The first cell of a row holds
  // quotes and multi-byte letters, so escapes and UTF-8 are handled at that size too, and it
  // carries the row's number, so that a row lost or misplaced shows up in the comparison.
  std::vector<Group> groups;
  for (int g = 0; g < 40; ++g) {
    Group group{"group-" + std::to_string(g), "グループ", {{"c1", "サービス", false}, {"c2", "パスワード", true}}, {}};
    for (int r = 0; r < 2000; ++r) {
      group.rows.push_back({"row-" + std::to_string(r),
                            {{"c1", "service \"" + std::to_string(r) + "\" 日本語"}, {"c2", std::string(64, 'p')}}});
    }
    groups.push_back(std::move(group));
  }
  // Whatever layout json_encode gives a style, the decoded groups have to be equal, so both styles
  // are held to the same original.
  for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    const std::string text = json_encode(groups, style);
    const auto decoded = json_decode<std::vector<Group>>(text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, groups);
  }
}

// The payload read with its ciphertext left in the text agrees with the
// payload read whole, text and fault alike, on every cut of a payload and
// with the ciphertext written with escapes.
TEST(JsonReader, PayloadWithItsCiphertextInTheTextReadsLikeThePayload) {
  // The first payload ends with its ciphertext, written without escapes. The second starts with
  // it, writes it with `\/` and closes with an unknown member, so the reader also has to carry on
  // correctly past a ciphertext that isn't the last member.
  const std::string_view payloads[] = {
      "{\n  \"version\": 1,\n  \"salt\": \"c2FsdA==\",\n  \"nonce\": \"bm9uY2U=\",\n  \"ciphertext\": \"Y2lwaGVy+/==\"\n}"sv,
      R"({"ciphertext":"Y2l\/waA==","nonce":"bg==","salt":"cw==","version":1,"x":[1]})"sv,
  };
  for (std::string_view payload : payloads) {
    // Runs from the empty text to the uncut payload. Each shorter cut lacks the closing brace and
    // must fail, so the comparison of records is reached at full length alone; the other rounds
    // compare faults for a text that breaks off inside keys, strings and between members.
    for (std::size_t cut = 0; cut <= payload.size(); ++cut) {
      const std::string_view text = payload.substr(0, cut);
      const auto whole = json_decode<EncryptedPayload>(text);
      const auto in_text = json_decode_payload_in_text(text);
      ASSERT_EQ(in_text.has_value(), whole.has_value()) << text;
      if (!whole) {
        EXPECT_EQ(in_text.error(), whole.error()) << text;
        continue;
      }
      // A copy, because the ciphertext may be filled in below before the comparison.
      EncryptedPayload read = in_text->payload;
      // The flag tells where the ciphertext is: in `text` at an offset and size, or decoded in the
      // record. For the escaped payload it has to be false, as the slice would be `Y2l\/waA==`,
      // with its backslash, and could not equal the decoded `Y2l/waA==`.
      if (in_text->ciphertext_in_text) {
        // While the ciphertext is left in the text the record's own field stays empty, so code
        // that uses the record without looking at the flag would find no ciphertext.
        EXPECT_TRUE(read.ciphertext.empty());
        // The offset counts from the start of the text that was decoded, so that text has to be
        // kept for as long as the ciphertext is needed.
        read.ciphertext = std::string(text.substr(in_text->ciphertext_offset, in_text->ciphertext_size));
      }
      EXPECT_EQ(read, *whole) << text;
    }
  }
}

}  // namespace
}  // namespace tessera
