#pragma once
// The one envelope in which a command arrives, from the page's bridge and
// from a line of the headless runner alike: {"cmd": "<name>", "args": {...}},
// answered by {"ok": <value>} or {"err": "<text>"}.

#include <string>
#include <string_view>
#include <utility>

#include "commands/dispatch.h"
#include "core/expected.h"
#include "core/secret.h"

namespace tessera {

class CommandRequest {
 public:
  CommandRequest() = default;
  CommandRequest(std::string command, std::string_view arguments, bool arguments_checked)
      : name(std::move(command)), arguments_(arguments), arguments_checked_(arguments_checked) {}
  CommandRequest(std::string command, WipedString arguments)
      : name(std::move(command)), kept_(std::move(arguments)), keeps_copy_(true) {}

  std::string name;
  // The arguments object exactly as sent ("{}" when absent), read once, by
  // the commands, with the records' own rules. Usually a view into the
  // request's text, which must then outlive the request: a save's group
  // list is tens of megabytes and is neither copied nor scanned twice.
  std::string_view arguments_text() const {
    return keeps_copy_ ? std::string_view(kept_.data(), kept_.size()) : arguments_;
  }
  // False when the envelope only delimited the arguments: dispatch's readers
  // check them, and a refusal there is told apart from a fault of the
  // envelope by dispatch_command_request.
  bool arguments_checked() const { return keeps_copy_ || arguments_checked_; }

 private:
  std::string_view arguments_ = "{}";
  bool arguments_checked_ = true;
  // The rare request that only a whole reading accepts keeps its own copy
  // (it may carry passwords, hence the wiping buffer).
  WipedString kept_;
  bool keeps_copy_ = false;
};

// Fails with the reply's failure text when the envelope is not well formed.
// The arguments are only delimited when `delimit_arguments` is set; without
// it they are checked here, for callers that act on a request before
// dispatch reads its arguments.
Expected<CommandRequest, std::string> read_command_request(std::string_view text, bool delimit_arguments = true);

// Runs a request read above from `text`, answering exactly what a whole
// reading of the envelope before dispatch would have: a fault in arguments
// that were only delimited is the envelope's fault when a whole reading
// finds one.
CommandAnswer dispatch_command_request(CommandContext& context, std::string_view text, const CommandRequest& request);

// An answer's value goes between these two as it is; the space after the
// colon is the runner's documented line form, and the page reads the same
// text with JSON.parse.
inline constexpr std::string_view kOkReplyHead = "{\"ok\": ";
inline constexpr std::string_view kOkReplyTail = "}";

std::string ok_reply(std::string_view json_value);
std::string err_reply(std::string_view failure_text);
std::string reply_to(const CommandAnswer& answer);

}  // namespace tessera
