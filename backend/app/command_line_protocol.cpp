/*
 * Turns one input line into its reply: the envelope is read, the command dispatched, and the
 * outcome framed as a value or an error. A line that cannot be read never reaches a command.
 */
#include "app/command_line_protocol.h"

#include <openssl/crypto.h>

#include <utility>

#include "app/command_request.h"
#include "commands/dispatch.h"

namespace tessera {

CommandLineReply::CommandLineReply(bool ok, std::string body)
    : ok_(ok), text_(ok ? std::move(body) : err_reply(body)) {}

// Wipes the capacity, not just the size, so bytes past the text's current end go too.
CommandLineReply::~CommandLineReply() { OPENSSL_cleanse(text_.data(), text_.capacity()); }

// The views point into this reply and must not outlive it.
std::array<std::string_view, 3> CommandLineReply::pieces() const {
  if (!ok_) return {std::string_view(text_), {}, {}};
  return {kOkReplyHead, std::string_view(text_), kOkReplyTail};
}

std::string CommandLineReply::joined() const {
  std::string whole;
  for (std::string_view piece : pieces()) whole += piece;
  return whole;
}

CommandLineReply reply_to_command_line(CommandContext& context, std::string_view line) {
  auto request = read_command_request(line);
  if (!request) return {false, std::move(request).error()};
  CommandAnswer answer = dispatch_command_request(context, line, *request);
  return {answer.ok, std::move(answer.body)};
}

std::string answer_command_line(CommandContext& context, std::string_view line) {
  return reply_to_command_line(context, line).joined();
}

}  // namespace tessera
