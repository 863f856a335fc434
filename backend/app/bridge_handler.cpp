#include "app/bridge_handler.h"

#include "commands/arguments.h"
#include "json/writer.h"

namespace tessera {

BridgeHandler::BridgeHandler(CommandContext& commands, UpdateClient& updates, SecretCopier& clipboard,
                             EventSender send_event)
    : commands_(commands), updates_(updates), clipboard_(clipboard), send_event_(std::move(send_event)) {}

void BridgeHandler::handle(const std::string& text, const BridgeReply& reply) {
  auto request = read_bridge_request(text);
  if (!request) {
    reply.answer(err_reply(request.error()));
    return;
  }
  switch (request->route) {
    case BridgeRoute::Command: {
      const CommandAnswer answer = dispatch_command_request(commands_, text, request->command);
      // A copied secret does not outlive the session it came from.
      if (request->command.name == "lock_app") {
        clipboard_.clear();
        if (lock_app_done_) lock_app_done_();
      }
      // A relaunch that went ahead never answers: the process is ending.
      if (request->command.name == "relaunch_app" && answer.ok) {
        reply.keep_unanswered();
        return;
      }
      reply.answer(reply_to(answer));
      return;
    }
    case BridgeRoute::UpdateCheck:
      updates_.check([answer = reply.answer](Expected<std::optional<UpdateOffer>, std::string> outcome) {
        if (!outcome) return answer(err_reply(outcome.error()));
        answer(ok_reply(*outcome ? offer_json(**outcome) : std::string("null")));
      });
      return;
    case BridgeRoute::UpdateDownloadAndInstall: {
      const std::int64_t rid = request->rid;
      updates_.download_and_install(
          rid, [this, rid](const DownloadEvent& event) { send_download_event(rid, event); },
          [answer = reply.answer](const Expected<void, std::string>& outcome) {
            answer(outcome ? ok_reply("null") : err_reply(outcome.error()));
          });
      return;
    }
    case BridgeRoute::UpdateRelease:
      updates_.release(request->rid);
      reply.answer(ok_reply("null"));
      return;
    case BridgeRoute::ClipboardCopySecret:
      reply.answer(copy_secret(request->command));
      return;
    case BridgeRoute::PageStateKeep: {
      auto kept = kept_page_state_.keep(request->command.arguments_text());
      reply.answer(kept ? ok_reply("null") : err_reply(kept.error()));
      return;
    }
    case BridgeRoute::PageStateTake:
      reply.answer(ok_reply(kept_page_state_.json()));
      return;
  }
}

std::string BridgeHandler::copy_secret(const CommandRequest& command) {
  auto arguments = Arguments::parse(command.name, command.arguments_text());
  if (!arguments) return err_reply(arguments.error());
  auto text = arguments->get<SecretString>("text");
  if (!text) return err_reply(text.error());
  if (!clipboard_.copy(text->view())) return err_reply("the clipboard could not be taken");
  return ok_reply("null");
}

void BridgeHandler::send_session_locked(LockReason reason) { send_event_(session_locked_event(reason)); }

void BridgeHandler::send_download_event(std::int64_t rid, const DownloadEvent& event) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("event");
  writer.string_value("update-download");
  writer.key("rid");
  writer.signed_value(rid);
  writer.key("data");
  writer.raw_value(download_event_json(event));
  writer.end_object();
  send_event_(writer.take_text());
}

}  // namespace tessera
