#include "app/bridge_protocol.h"

#include "commands/arguments.h"
#include "json/codec.h"

namespace tessera {
namespace {

BridgeRoute route_of(std::string_view name) {
  if (name == "update_check") return BridgeRoute::UpdateCheck;
  if (name == "update_download_and_install") return BridgeRoute::UpdateDownloadAndInstall;
  if (name == "update_release") return BridgeRoute::UpdateRelease;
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
  request.command = std::move(*command);
  if (request.route == BridgeRoute::UpdateDownloadAndInstall || request.route == BridgeRoute::UpdateRelease) {
    auto rid = read_rid(request.command);
    if (!rid) return forward_error(std::move(rid));
    request.rid = *rid;
  }
  return request;
}

std::string bridge_event_script(std::string_view event_json) {
  // The event travels as a JSON string literal inside the script; "<" and
  // line separators cannot break out of a string literal in a script run
  // directly (no HTML parsing is involved).
  return "document.dispatchEvent(new CustomEvent(\"tessera-bridge-event\", { detail: " + json_quote(event_json) +
         " }));";
}

}  // namespace tessera
