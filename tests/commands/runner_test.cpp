// The headless runner as a black box: one process, one application run, a
// line in and a line out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "json/codec.h"
#include "runner_process.h"
#include "temp_profile.h"

namespace tessera {
namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  // Files are split on "\n" alone, in binary mode, so a "\r" the runner wrote would stay at the
  // end of its line and fail the comparison. A final "\n" adds no empty element: "a\nb\n" gives
  // two lines, and a file that cannot be opened gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The runner's output lines (standard output and error), then "exit=<status>".
std::vector<std::string> run_runner(const testing::TempProfile& profile, const std::vector<std::string>& lines,
                                    const std::vector<std::filesystem::path>& arguments = {}, bool use_profile = true) {
  // The output goes beside the data folder, in the profile's root, so that capturing it does not
  // create profile.folder(), whose absence two of the tests check.
  const auto output_file = profile.root() / "output.txt";
  int status = -1;
  {
    // The inner block ends the runner's lifetime before its output file is read. Within it the
    // order matters: the lines go in, then the input is closed so that the process meets the end
    // of its input, and the wait comes last.
    testing::RunnerProcess runner(profile, output_file, arguments, use_profile);
    runner.send_lines(lines);
    runner.close_input();
    status = runner.wait();
  }
  std::vector<std::string> output = read_lines(output_file);
  // The status becomes the last element, so one comparison covers the answers and the exit.
  // Expected sizes are therefore the number of output lines plus one.
  output.push_back("exit=" + std::to_string(status));
  return output;
}

// The value must already be JSON text, so a string answer is passed with its own quotes, as in
// ok_line("\"0.1.6\""). The space after the colon is part of the bytes compared.
std::string ok_line(const std::string& value) { return "{\"ok\": " + value + "}"; }
// Unlike ok_line, this takes plain text and quotes it here, so quotes inside a message come out
// escaped as in the runner's answer.
std::string err_line(const std::string& text) { return "{\"err\": " + json_quote(text) + "}"; }

TEST(HeadlessRunner, WholeLifeCycleAcrossTwoProfiles) {
  testing::TempProfile profile;
  // The text is compact JSON with isPassword spelled out, so that get_groups can be expected to
  // return the same bytes that save_groups was given.
  const std::string groups =
      R"([{"id":"g","name":"メモ","columns":[{"id":"c","name":"x","isPassword":true}],"rows":[{"id":"r","cells":{"c":"秘密"}}]}])";
  // The order of the commands carries the test. Setting the password opens a session, lock_app
  // closes it, and a right password opens it again. After the second lock a wrong password leaves
  // get_groups refused, while change_master_password, sent in that locked state, opens the session
  // by itself, so the next get_groups answers.
  auto first = run_runner(
      profile, {
                   R"({"cmd":"is_master_password_set"})",
                   R"({"cmd":"set_master_password","args":{"password":"master pw"}})",
                   R"({"cmd":"lock_app"})",
                   R"({"cmd":"verify_master_password","args":{"password":"master pw"}})",
                   R"({"cmd":"save_groups","args":{"groups":)" + groups + "}}",
                   R"({"cmd":"get_groups","args":{}})",
                   R"({"cmd":"export_data","args":{"exportPassword":"backup pw"}})",
                   R"({"cmd":"lock_app"})",
                   R"({"cmd":"verify_master_password","args":{"password":"wrong"}})",
                   R"({"cmd":"get_groups"})",
                   R"({"cmd":"change_master_password","args":{"currentPassword":"master pw","newPassword":"new pw"}})",
                   R"({"cmd":"get_groups"})",
                   R"({"cmd":"get_app_version"})",
               });
  // Thirteen commands give thirteen answers and the exit line. This is an ASSERT because the
  // indices below reach 13.
  ASSERT_EQ(first.size(), 14u);
  EXPECT_EQ(first[0], ok_line("false"));
  EXPECT_EQ(first[1], ok_line("null"));
  EXPECT_EQ(first[2], ok_line("null"));
  EXPECT_EQ(first[3], ok_line("true"));
  EXPECT_EQ(first[4], ok_line("null"));
  EXPECT_EQ(first[5], ok_line(groups));
  // The export is a JSON string that holds a pretty-printed JSON document, so the inner line break
  // and quotes appear escaped. rfind with position 0 tests for a prefix; the rest of the text is
  // not compared.
  ASSERT_EQ(first[6].rfind("{\"ok\": \"{\\n  \\\"version\\\": 1,", 0), 0u) << first[6];
  EXPECT_EQ(first[7], ok_line("null"));
  EXPECT_EQ(first[8], ok_line("false"));
  EXPECT_EQ(first[9], err_line("認証セッションが無効またはロックされています"));
  EXPECT_EQ(first[10], ok_line("null"));
  EXPECT_EQ(first[11], ok_line(groups));
  EXPECT_EQ(first[12], ok_line("\"0.1.6\""));
  EXPECT_EQ(first[13], "exit=0");
  EXPECT_EQ(first[6].find("backup pw"), std::string::npos);

  // A new process starts locked; the backup restores into a fresh profile.
  const std::string backup_json = first[6].substr(7, first[6].size() - 8);
  testing::TempProfile fresh;
  // No set_master_password is sent here. The import itself sets up the vault and opens a session,
  // which is why get_groups answers straight after it and is_master_password_set turns true.
  auto second = run_runner(
      fresh, {
                 R"({"cmd":"import_data","args":{"importPassword":"backup pw","rawContent":)" + backup_json + "}}",
                 R"({"cmd":"get_groups"})",
                 R"({"cmd":"is_master_password_set"})",
             });
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0], ok_line(groups));
  EXPECT_EQ(second[1], ok_line(groups));
  EXPECT_EQ(second[2], ok_line("true"));
  EXPECT_EQ(second[3], "exit=0");
}

TEST(HeadlessRunner, MalformedLinesAreAnsweredAndTheRunGoesOn) {
  testing::TempProfile profile;
  // Nine lines go in, the empty one among them, and nine answers must come out: a bad line neither
  // ends the process nor goes unanswered, so answer i belongs to line i.
  auto output = run_runner(profile, {
                                        "not json",
                                        "[]",
                                        R"({"args":{}})",
                                        R"({"cmd":5})",
                                        R"({"cmd":"no_such_command"})",
                                        R"({"cmd":"save_groups","args":{"groups":"x"}})",
                                        R"({"cmd":"relaunch_app"})",
                                        "",
                                        R"({"cmd":"get_app_version","args":{"extra":true}})",
                                    });
  ASSERT_EQ(output.size(), 10u);
  // The first eight lines fail for different reasons: bad JSON, a wrong top-level type, a missing
  // or non-string cmd, an unknown command, a bad argument, a command that is refused here, and an
  // empty line. The last one succeeds although its args hold an unknown key.
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(output[i].rfind("{\"err\": \"", 0), 0u) << output[i];
  }
  // "not json" starts like null, so the reader accepts the "n" and stops at the "o", which is
  // column 2.
  EXPECT_NE(output[0].find("expected ident at line 1 column 2"), std::string::npos) << output[0];
  EXPECT_NE(output[4].find("no_such_command"), std::string::npos);
  // The column is counted from the start of the argument, not of the line: "x" with its quotes is
  // three characters long and ends at column 3. The backslashes are there because the message is
  // itself quoted inside the answer.
  EXPECT_NE(output[5].find("invalid type: string \\\"x\\\", expected a sequence at line 1 column 3"), std::string::npos)
      << output[5];
  EXPECT_EQ(output[8], ok_line("\"0.1.6\""));
  EXPECT_EQ(output[9], "exit=0");
}

// The line's envelope does not change how the arguments are read: each is
// read as the same record would be from a file.
TEST(HeadlessRunner, ArgumentsAreReadWithTheRecordRulesInsideTheEnvelope) {
  testing::TempProfile profile;
  const std::size_t extra = 125;  // with the list and the group: 127 levels
  // The nested brackets sit under a key that groups do not have, so they must be read past and
  // dropped. The line's object and its args object lie around them; a depth counted from the start
  // of the line would be 129 instead of 127.
  const std::string deep = R"([{"id":"g","name":"n","columns":[],"rows":[],"deep":)" + std::string(extra, '[') +
                           std::string(extra, ']') + "}]";
  auto output = run_runner(
      profile, {
                   R"({"cmd":"set_master_password","args":{"password":"pw"}})",
                   R"({"cmd":"save_groups","args":{"groups":[{"id":"g","id":"h","name":"n","columns":[],"rows":[]}]}})",
                   R"({"cmd":"save_groups","args":{"groups":)" + deep + "}}",
                   R"({"cmd":"get_groups"})",
               });
  ASSERT_EQ(output.size(), 5u);
  // Column 15 is the closing quote of the second "id", counted from the argument's own opening
  // bracket: [{"id":"g", takes 11 characters and "id" the next four.
  EXPECT_EQ(output[1], err_line("argument `groups` of command `save_groups` is invalid: duplicate field `id` at line 1 "
                                "column 15"));
  EXPECT_EQ(output[2], ok_line("null"));
  // The deep value was accepted but not stored, so the group comes back with its known fields
  // alone.
  EXPECT_EQ(output[3], ok_line(R"([{"id":"g","name":"n","columns":[],"rows":[]}])"));
}

// --data-dir names the folder itself: the files go there and nowhere else,
// on every platform, and the folder is made private to the user.
TEST(HeadlessRunner, DataDirIsTheFolderUsedExactlyAsGiven) {
  testing::TempProfile profile;
  // Neither "elsewhere" nor "vault" is created by the test, so the runner has to make the folder
  // together with its parent.
  const std::filesystem::path chosen = profile.root() / "elsewhere" / "vault";
  // The fields are written in the order in which get_settings answers them, since the second run
  // compares the answer with this very text.
  const std::string settings = R"({"theme":"dark","language":"en","auto_lock_enabled":false,"auto_lock_time":9})";
  auto first = run_runner(profile,
                          {
                              R"({"cmd":"is_master_password_set"})",
                              R"({"cmd":"set_master_password","args":{"password":"pw"}})",
                              R"({"cmd":"save_settings","args":{"settings":)" + settings + "}}",
                          },
                          {"--data-dir", chosen});
  EXPECT_EQ(first, (std::vector<std::string>{ok_line("false"), ok_line("null"), ok_line("null"), "exit=0"}));
  for (const char* file : {"auth.json", "data.enc", "settings.json"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(std::filesystem::exists(chosen / file));
    EXPECT_EQ(testing::access_of(chosen / file), testing::kPrivateFile);
  }
  EXPECT_EQ(testing::access_of(chosen), testing::kPrivateFolder);
  EXPECT_FALSE(std::filesystem::exists(profile.folder())) << "the profile's own data folder stays untouched";

  // A second process is given the same folder and must find both the password and the settings
  // there, which shows that reading follows --data-dir as writing does.
  auto second = run_runner(profile,
                           {
                               R"({"cmd":"verify_master_password","args":{"password":"pw"}})",
                               R"({"cmd":"get_settings"})",
                           },
                           {"--data-dir", chosen});
  EXPECT_EQ(second, (std::vector<std::string>{ok_line("true"), ok_line(settings), "exit=0"}));
}

TEST(HeadlessRunner, BadCommandLinesAreRefusedBeforeAnyCommand) {
  testing::TempProfile profile;
  struct Case {
    std::vector<std::filesystem::path> arguments;
    std::string complaint;
  };
  // A missing value and an empty one get the same complaint, so an empty path is not taken to mean
  // the current folder.
  const Case cases[] = {
      {{"--data-dir"}, "tessera-cmd: --data-dir needs a folder"},
      {{"--data-dir", ""}, "tessera-cmd: --data-dir needs a folder"},
      {{"--verbose"}, "tessera-cmd: unknown argument --verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.complaint);
    // A valid command is sent along with the bad arguments. Its answer must be absent from the
    // output, which shows that the process stops before it handles input.
    auto output = run_runner(profile, {R"({"cmd":"is_master_password_set"})"}, c.arguments, false);
    EXPECT_EQ(output, (std::vector<std::string>{c.complaint, "usage: tessera-cmd [--data-dir DIR]", "exit=2"}));
  }
  EXPECT_FALSE(std::filesystem::exists(profile.folder()));
}

// Answers are "\n"-terminated on every platform, and lines written with
// "\r\n" (a Windows editor or console) read as the same commands.
TEST(HeadlessRunner, LinesEndingInCrLfAreReadAndAnswersEndInLf) {
  testing::TempProfile profile;
  const auto output_file = profile.root() / "crlf.txt";
  {
    // The lines go through send() with their endings written out, because this test mixes "\r\n"
    // and "\n" in one run.
    testing::RunnerProcess runner(profile, output_file);
    runner.send("{\"cmd\":\"set_master_password\",\"args\":{\"password\":\"pw\"}}\r\n");
    runner.send("{\"cmd\":\"get_app_version\"}\r\n");
    // This line ends in a bare "\n" while the password was set by a "\r\n" line; a carriage return
    // kept from that line would make the two differ.
    runner.send("{\"cmd\":\"verify_master_password\",\"args\":{\"password\":\"pw\"}}\n");
    runner.close_input();
    ASSERT_EQ(runner.wait(), 0);
  }
  // Binary mode keeps the line endings as written. In text mode Windows would turn "\r\n" into
  // "\n" and hide the difference under test.
  std::ifstream in(output_file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  // The whole file is compared as one string, so a stray "\r" or a missing last "\n" fails too.
  EXPECT_EQ(bytes, ok_line("null") + "\n" + ok_line("\"0.1.6\"") + "\n" + ok_line("true") + "\n");
  auto verified = run_runner(profile, {R"({"cmd":"verify_master_password","args":{"password":"pw"}})"});
  EXPECT_EQ(verified.front(), ok_line("true")) << "the password was stored without the carriage return";
}

}  // namespace
}  // namespace tessera
