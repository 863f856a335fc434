/*
 * Takes each request text from the page, opens it if it is sealed, routes it, and sends the reply
 * back the way the request came. handle unseals with the channel table and wraps the reply so that
 * whatever run answers is sealed on the same channel. run then dispatches a command, starts an
 * update operation, or serves the clipboard and the kept page state. Events take a separate path
 * through send_event, which seals a copy for each open channel. The channel table is the shared
 * state: a channel must be opened before anything else is accepted, and forgetting it cuts off
 * replies still pending.
 */
#include "app/bridge_handler.h"

#include "app/messages.h"
#include "commands/arguments.h"
#include "core/base64.h"
#include "json/writer.h"

namespace tessera {

BridgeHandler::BridgeHandler(CommandContext& commands, UpdateClient& updates, SecretCopier& clipboard,
                             EventSender send_event)
    : commands_(commands), updates_(updates), clipboard_(clipboard), send_event_(std::move(send_event)) {}

void BridgeHandler::handle(const std::string& text, const BridgeReply& reply) {
  // Three outcomes: an error for a malformed sealed request, an empty optional for a text to be
  // read in the clear, or the channel number with a view of the box inside `text`.
  auto sealed = read_sealed_request(text);
  if (!sealed) return reply.answer(err_reply(sealed.error()));
  if (*sealed) {
    const std::int64_t channel = (*sealed)->channel;
    auto opened = channels_.open_box(channel, (*sealed)->box);
    // Refused in the clear: the page's error rule shows the text as it is.
    if (!opened) return reply.answer(err_reply(opened.error()));
    // The lambda copies the channel number and the outer reply because an update operation may
    // answer after handle has returned. It also holds `this`, so the handler must outlive such
    // operations.
    const BridgeReply sealed_reply{
        [this, channel, reply](const std::string& reply_text) { answer_sealed(channel, reply_text, reply); },
        reply.keep_unanswered};
    // `opened` owns the decrypted text and stays alive for the whole call; the parsed request may
    // point into it. Nothing in run may keep such a view for a later callback.
    run(std::string_view(opened->data(), opened->size()), sealed_reply);
    return;
  }
  // In the clear, only the request that opens a channel.
  auto request = read_bridge_request(text);
  if (!request) return reply.answer(err_reply(request.error()));
  // Without this test a page could run commands unsealed, since read_bridge_request accepts the
  // same envelope in both cases.
  if (request->command.name != "bridge_open") return reply.answer(err_reply(messages::kBridgeNotSealed));
  reply.answer(open_channel(request->command));
}

void BridgeHandler::run(std::string_view text, const BridgeReply& reply) {
  auto request = read_bridge_request(text);
  if (!request) {
    reply.answer(err_reply(request.error()));
    return;
  }
  switch (request->route) {
    case BridgeRoute::Command: {
      const CommandAnswer answer = dispatch_command_request(commands_, text, request->command);
      // A copied secret does not outlive the session it came from, nor do
      // the channel's keys: they go once the reply is sealed and sent.
      if (request->command.name == "lock_app") {
        // The order matters: the reply passes through answer_sealed, which drops it when the
        // channel is no longer open, so the keys may go only after the answer. The callback comes
        // last because the shell discards the page in it. None of these steps depends on whether
        // the command succeeded.
        clipboard_.clear();
        reply.answer(reply_to(answer));
        forget_channels();
        if (lock_app_done_) lock_app_done_();
        return;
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
      // Only the answer function is captured, not the request, whose text is gone when the outcome
      // arrives. An outcome without an offer is still a success and is answered as "null".
      updates_.check([answer = reply.answer](Expected<std::optional<UpdateOffer>, std::string> outcome) {
        if (!outcome) return answer(err_reply(outcome.error()));
        answer(ok_reply(*outcome ? offer_json(**outcome) : std::string("null")));
      });
      return;
    case BridgeRoute::UpdateDownloadAndInstall: {
      const std::int64_t rid = request->rid;
      // The page gets two streams from one request: progress as events tagged with `rid`, and a
      // single final reply once the operation ends. The `rid` is copied into the lambda because
      // `request` ends with this call.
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

// The page's public point arrives as Base64 in the "key" argument; the reply holds the new
// channel's number and this end's point, from which the page can derive the same keys. It goes out
// in the clear, as the page has no keys before reading it.
std::string BridgeHandler::open_channel(const CommandRequest& command) {
  auto arguments = Arguments::parse(command.name, command.arguments_text());
  if (!arguments) return err_reply(arguments.error());
  auto key = arguments->get<std::string>("key");
  if (!key) return err_reply(key.error());
  auto point = base64_decode(*key);
  if (!point) return err_reply(messages::kBridgePageKeyRefused + point.error());
  auto opened = channels_.open(*point);
  if (!opened) return err_reply(opened.error());
  JsonWriter writer;
  writer.begin_object();
  writer.key("channel");
  writer.signed_value(opened->channel);
  writer.key("key");
  writer.string_value(base64_encode(opened->native_point));
  writer.end_object();
  return ok_reply(writer.take_text());
}

void BridgeHandler::answer_sealed(std::int64_t channel, const std::string& reply_text, const BridgeReply& reply) {
  // Sealed as it leaves, so that replies and events keep the channel's
  // order; an answer that comes after its channel was forgotten is dropped.
  if (!channels_.is_open(channel)) return;
  // The prefix and suffix make the result {"box":"<Base64>"} without a JSON writer, which works
  // because Base64 has no character that needs escaping. If sealing fails, the error text goes out
  // unsealed.
  auto sealed = channels_.seal(channel, reply_text, R"({"box":")", R"("})");
  reply.answer(sealed ? *sealed : err_reply(sealed.error()));
}

void BridgeHandler::send_event(const std::string& event_json) {
  // Each channel has its own keys and send counter, so the event is sealed anew for each one, with
  // the channel number in the clear beside the box. A channel whose sealing fails is skipped and
  // the others still get the event.
  for (const std::int64_t channel : channels_.channels()) {
    const std::string head = R"({"channel":)" + std::to_string(channel) + R"(,"box":")";
    if (auto sealed = channels_.seal(channel, event_json, head, R"("})")) send_event_(*sealed);
  }
}

// The text is read as a SecretString and handed to the clipboard as a view, so no plain
// std::string copy is made here.
std::string BridgeHandler::copy_secret(const CommandRequest& command) {
  auto arguments = Arguments::parse(command.name, command.arguments_text());
  if (!arguments) return err_reply(arguments.error());
  auto text = arguments->get<SecretString>("text");
  if (!text) return err_reply(text.error());
  if (!clipboard_.copy(text->view())) return err_reply("the clipboard could not be taken");
  return ok_reply("null");
}

void BridgeHandler::send_session_locked(LockReason reason) { send_event(session_locked_event(reason)); }

// Wraps the progress in the same event/rid/data shape as the session-locked event. The data is
// already JSON, hence raw_value; string_value would quote it a second time.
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
  send_event(writer.take_text());
}

}  // namespace tessera
