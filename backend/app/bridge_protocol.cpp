/*
 * Turns relayed text into typed requests and builds the texts that carry events to the page.
 * read_sealed_request comes first and tells a sealed envelope from a plain one;
 * read_bridge_request then parses a plain or already opened envelope, picks its route by command
 * name, and reads the update id where the route needs one. The event functions work in the other
 * direction, giving the session-locked JSON and the script that dispatches an event in the page.
 * Nothing here holds state, but parsed results may be views into the input text.
 */
#include "app/bridge_protocol.h"

#include "app/messages.h"
#include "commands/arguments.h"
#include "json/codec.h"
#include "json/writer.h"

namespace tessera {
namespace {

// An unknown name is no error here: it falls through to Command, and dispatch refuses it. A new
// shell operation therefore needs its line in this list, or it ends up there too.
BridgeRoute route_of(std::string_view name) {
  if (name == "update_check") return BridgeRoute::UpdateCheck;
  if (name == "update_download_and_install") return BridgeRoute::UpdateDownloadAndInstall;
  if (name == "update_release") return BridgeRoute::UpdateRelease;
  if (name == "clipboard_copy_secret") return BridgeRoute::ClipboardCopySecret;
  if (name == "page_state_keep") return BridgeRoute::PageStateKeep;
  if (name == "page_state_take") return BridgeRoute::PageStateTake;
  return BridgeRoute::Command;
}

Expected<std::int64_t, std::string> read_rid(const CommandRequest& command) {
  auto arguments = Arguments::parse(command.name, command.arguments_text());
  if (!arguments) return forward_error(std::move(arguments));
  return arguments->get<std::int64_t>("rid");
}

}  // namespace

Expected<BridgeRequest, std::string> read_bridge_request(std::string_view text) {
  auto command = read_command_request(text);
  if (!command) return forward_error(std::move(command));
  BridgeRequest request;
  request.route = route_of(command->name);
  // Only dispatch tells a fault in delimited arguments from the envelope's;
  // the shell's own operations act on theirs first, so read them whole.
  if (request.route != BridgeRoute::Command && !command->arguments_checked()) {
    // This second read replaces the whole command, so the route, taken from the name in the same
    // text, still holds. Its failure is reported just like one of the first read.
    command = read_command_request(text, false);
    if (!command) return forward_error(std::move(command));
  }
  request.command = std::move(*command);
  // Only these two routes take an id; the others keep rid at 0. A missing or mistyped id fails
  // here, before any operation starts.
  if (request.route == BridgeRoute::UpdateDownloadAndInstall || request.route == BridgeRoute::UpdateRelease) {
    auto rid = read_rid(request.command);
    if (!rid) return forward_error(std::move(rid));
    request.rid = *rid;
  }
  return request;
}

Expected<std::optional<SealedRequest>, std::string> read_sealed_request(std::string_view text) {
  // The box is only delimited: its Base64 reader checks every character.
  auto members = json_object_member_views(text, "box");
  // Text that cannot be split into members also counts as not sealed, so the plain reader that
  // runs next reports the fault.
  if (!members) return std::optional<SealedRequest>();
  const JsonMemberView* box = find_member(*members, "box");
  if (box == nullptr) return std::optional<SealedRequest>();
  const JsonMemberView* channel = find_member(*members, "channel");
  // Once a box is present, a missing channel and one that is not an integer get the same error as
  // an unknown channel.
  if (channel == nullptr) return unexpected(std::string(messages::kBridgeUnknownChannel));
  auto number = json_decode<std::int64_t>(channel->text);
  if (!number) return unexpected(std::string(messages::kBridgeUnknownChannel));
  // The member's text still has its quotes. The size test comes first so that a lone quote, which
  // is both front and back, is refused; a text of "QUJD" with quotes has 6 characters, and
  // substr(1, 4) leaves QUJD.
  if (box->text.size() < 2 || box->text.front() != '"' || box->text.back() != '"') {
    return unexpected(std::string(messages::kBridgeBoxRefused));
  }
  return std::optional<SealedRequest>(SealedRequest{*number, box->text.substr(1, box->text.size() - 2)});
}

std::string bridge_event_script(std::string_view event_json) {
  // The event travels as a JSON string literal inside the script; "<" and
  // line separators cannot break out of a string literal in a script run
  // directly (no HTML parsing is involved).
  return "document.dispatchEvent(new CustomEvent(\"tessera-bridge-event\", { detail: " + json_quote(event_json) +
         " }));";
}

std::string_view lock_reason_name(LockReason reason) {
  switch (reason) {
    case LockReason::PageReloaded:
      return "page-reloaded";
    case LockReason::PageProcessEnded:
      return "page-process-ended";
    case LockReason::ScreenLocked:
      return "screen-locked";
    case LockReason::Suspending:
      return "suspending";
  }
  // Reached only by a value outside the enum. With no default case, compilers that check switches
  // can point out a reason added without a name.
  return "";
}

std::string session_locked_event(LockReason reason) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("event");
  writer.string_value("session-locked");
  writer.key("rid");
  // This event belongs to no update operation; the 0 keeps its shape equal to that of the download
  // events.
  writer.signed_value(0);
  writer.key("data");
  writer.begin_object();
  writer.key("reason");
  writer.string_value(lock_reason_name(reason));
  writer.end_object();
  writer.end_object();
  return writer.take_text();
}

}  // namespace tessera
