#include "app/bridge_protocol.h"

#include <charconv>

#include "json/codec.h"

namespace tessera {
namespace {

BridgeRoute route_of(std::string_view name) {
  if (name == "update_check") return BridgeRoute::UpdateCheck;
  if (name == "update_download_and_install") return BridgeRoute::UpdateDownloadAndInstall;
  if (name == "update_release") return BridgeRoute::UpdateRelease;
  return BridgeRoute::Command;
}

Expected<std::int64_t, std::string> read_rid(std::string_view name, std::string_view arguments) {
  auto members = json_object_members(arguments);
  if (!members) return unexpected("arguments of command `" + std::string(name) + "` are invalid: " + members.error());
  const JsonMember* rid = find_member(*members, "rid");
  if (rid == nullptr) return unexpected("command `" + std::string(name) + "` is missing its required argument `rid`");
  const std::string_view text = rid->text();
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return unexpected("argument `rid` of command `" + std::string(name) + "` is invalid: not an integer: " +
                      std::string(text));
  }
  return value;
}

}  // namespace

Expected<BridgeRequest, std::string> read_bridge_request(std::string_view text) {
  auto members = json_object_members(text);
  if (!members) return unexpected("the bridge request is not a JSON object: " + members.error());
  const JsonMember* cmd = find_member(*members, "cmd");
  if (cmd == nullptr) return unexpected(std::string("the bridge request names no command"));
  auto name = json_decode<std::string>(cmd->text());
  if (!name) return unexpected("the bridge request's command name is not text: " + name.error());
  BridgeRequest request;
  request.route = route_of(*name);
  request.name = std::move(*name);
  if (request.route == BridgeRoute::UpdateDownloadAndInstall || request.route == BridgeRoute::UpdateRelease) {
    const JsonMember* args = find_member(*members, "args");
    auto rid = read_rid(request.name, args ? args->text() : "{}");
    if (!rid) return unexpected(std::move(rid).error());
    request.rid = *rid;
  }
  return request;
}

std::string ok_reply(std::string_view json_value) { return "{\"ok\":" + std::string(json_value) + "}"; }

std::string err_reply(std::string_view failure_text) { return "{\"err\":" + json_quote(failure_text) + "}"; }

std::string bridge_event_script(std::string_view event_json) {
  // The event travels as a JSON string literal inside the script; "<" and
  // line separators cannot break out of a string literal in a script run
  // directly (no HTML parsing is involved).
  return "document.dispatchEvent(new CustomEvent(\"tessera-bridge-event\", { detail: " + json_quote(event_json) +
         " }));";
}

}  // namespace tessera
