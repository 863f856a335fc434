#pragma once
// What the native end of the page bridge does with one request, whatever
// carries it: the page opens a sealed channel in the clear, and everything
// else crosses sealed on it (requests opened into wiped buffers, replies and
// events sealed as they leave); commands run at once on the main thread, one
// at a time; update operations answer later and send their progress as
// events; a copied secret goes to the platform's clipboard. Each shell only
// moves the texts between its web view and this class.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/bridge_protocol.h"
#include "app/bridge_seal/channel_table.h"
#include "app/kept_page_state.h"
#include "app/update/update_client.h"
#include "commands/command_context.h"

namespace tessera {

// How long a copied cell stays on the clipboard before it is taken back.
inline constexpr std::chrono::seconds kSecretClipboardLifetime{30};

// The platform's clipboard for copied cells, kept out of clipboard histories.
class SecretCopier {
 public:
  // Fails only when the window system refuses the clipboard to us.
  virtual bool copy(std::string_view text) = 0;
  // Takes the text back if the clipboard still holds ours; forgets it anyway.
  virtual void clear() = 0;

 protected:
  ~SecretCopier() = default;
};

// One request's way back to the page. `answer` may be called after handle()
// returns (update operations), once. `keep_unanswered` is called instead when
// the request must never be answered (a relaunch that went ahead).
struct BridgeReply {
  std::function<void(const std::string& reply_text)> answer;
  std::function<void()> keep_unanswered;
};

class BridgeHandler {
 public:
  using EventSender = std::function<void(const std::string& event_json)>;

  BridgeHandler(CommandContext& commands, UpdateClient& updates, SecretCopier& clipboard, EventSender send_event);

  // `text` is the relayed envelope; the caller wipes its own copy afterwards.
  void handle(const std::string& text, const BridgeReply& reply);
  // Tells the page that the backend closed the session on its own.
  void send_session_locked(LockReason reason);
  // Wipes every channel's keys: at every lock once its reply or event is
  // sent, and whenever a new document loads. A reply still under way to a
  // forgotten channel is dropped.
  void forget_channels() { channels_.forget_all(); }
  // Called after every lock_app, whatever it answered: the shell then
  // discards the page that held the session.
  void on_lock_app(std::function<void()> locked) { lock_app_done_ = std::move(locked); }
  const KeptPageState& kept_page_state() const { return kept_page_state_; }

 private:
  void run(std::string_view text, const BridgeReply& reply);
  std::string open_channel(const CommandRequest& command);
  void answer_sealed(std::int64_t channel, const std::string& reply_text, const BridgeReply& reply);
  void send_event(const std::string& event_json);
  void send_download_event(std::int64_t rid, const DownloadEvent& event);
  std::string copy_secret(const CommandRequest& command);

  CommandContext& commands_;
  UpdateClient& updates_;
  SecretCopier& clipboard_;
  EventSender send_event_;
  std::function<void()> lock_app_done_;
  KeptPageState kept_page_state_;
  BridgeChannelTable channels_;
};

}  // namespace tessera
