// The sealed page bridge: known answers computed with Node's crypto (the
// page's Web Crypto speaks the same), a round trip through the handler with
// a test page that holds its own key pair, and every way a box is refused.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge_handler.h"
#include "app/bridge_seal/box.h"
#include "app/bridge_seal/channel_keys.h"
#include "app/bridge_seal/channel_table.h"
#include "app/bridge_seal/key_pair.h"
#include "bridge_seal_vectors.h"
#include "core/base64.h"
#include "core/byte_view.h"
#include "json/codec.h"

namespace tessera {
namespace {

namespace vectors = seal_vectors;

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

template <std::size_t N>
std::vector<std::uint8_t> bytes_of(const SecretArray<N>& key) {
  return {key.data(), key.data() + N};
}

std::vector<std::uint8_t> decoded(std::string_view base64) {
  auto bytes = base64_decode(base64);
  EXPECT_TRUE(bytes) << base64;
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

BridgeKeyPair pair_of(std::string_view hex) {
  auto pair = BridgeKeyPair::from_private_scalar(from_hex(hex));
  if (!pair) throw std::runtime_error(pair.error());
  return std::move(*pair);
}

// Seals with `key` exactly as a sender would: Base64 of the box.
std::string sealed(const BridgeBoxKey& key, std::uint64_t counter, const BridgeNonce& nonce, std::string_view text) {
  std::vector<std::uint8_t> box(text.size() + kBoxOverhead);
  EXPECT_TRUE(seal_bridge_box(key, counter, nonce, byte_view(text), box));
  return base64_encode(box);
}

// The text of a box, or nothing when it does not verify.
std::optional<std::string> opened(const BridgeBoxKey& key, std::string_view base64) {
  std::vector<std::uint8_t> box = decoded(base64);
  if (!open_bridge_box_in_place(key, box)) return std::nullopt;
  return std::string(text_view(std::span(box).subspan(kBoxHeaderSize, box.size() - kBoxOverhead)));
}

TEST(BridgeSealTest, KeysAndBoxesMatchTheKnownAnswers) {
  const BridgeKeyPair page = pair_of(vectors::kPagePrivateKey);
  const BridgeKeyPair native = pair_of(vectors::kNativePrivateKey);
  EXPECT_EQ(base64_encode(page.public_point()), vectors::kPagePublicKey);
  EXPECT_EQ(base64_encode(native.public_point()), vectors::kNativePublicKey);
  auto from_native = native.shared_secret(page.public_point());
  auto from_page = page.shared_secret(native.public_point());
  ASSERT_TRUE(from_native && from_page);
  EXPECT_EQ(bytes_of(*from_native), from_hex(vectors::kSharedSecret));
  EXPECT_EQ(bytes_of(*from_page), from_hex(vectors::kSharedSecret));
  BridgeChannelKeys keys;
  ASSERT_TRUE(derive_channel_keys(*from_native, page.public_point(), native.public_point(), keys));
  EXPECT_EQ(bytes_of(keys.to_native), from_hex(vectors::kKeyToNative));
  EXPECT_EQ(bytes_of(keys.to_page), from_hex(vectors::kKeyToPage));

  for (const auto& message : vectors::kMessages) {
    SCOPED_TRACE(message.box);
    const BridgeBoxKey& key = message.to_native ? keys.to_native : keys.to_page;
    const BridgeBoxKey& other = message.to_native ? keys.to_page : keys.to_native;
    BridgeNonce nonce{};
    const auto nonce_bytes = from_hex(message.nonce);
    std::copy(nonce_bytes.begin(), nonce_bytes.end(), nonce.begin());
    EXPECT_EQ(sealed(key, message.counter, nonce, message.text), message.box);
    EXPECT_EQ(bridge_box_counter(decoded(message.box)), message.counter);
    EXPECT_EQ(opened(key, message.box), std::string(message.text));
    EXPECT_EQ(opened(other, message.box), std::nullopt) << "a box opened under the other direction's key";
  }

  // The channel of the fixed native pair opens the page's first box and
  // refuses one whose counter skips ahead.
  BridgeChannelTable table;
  auto channel = table.open(page.public_point(), native);
  ASSERT_TRUE(channel) << channel.error();
  EXPECT_EQ(channel->native_point, native.public_point());
  for (const auto& message : vectors::kMessages) {
    if (!message.to_native) continue;
    auto text = table.open_box(channel->channel, message.box);
    if (message.counter == 1) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(std::string_view(text->data(), text->size()), message.text);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), "the sealed request is out of order");
    }
  }
}

// ---------------------------------------------------------------------------

struct NoRelaunch final : ShellControl {
  Status request_relaunch() override { return {}; }
};

struct RecordingCopier final : SecretCopier {
  bool copy(std::string_view text) override {
    copied = std::string(text);
    return true;
  }
  void clear() override { copied.clear(); }
  std::string copied;
};

// The backend as a shell holds it, with the main loop's tasks queued.
struct Backend {
  Backend() : updates({}, {"0.1.6", "linux-x86_64", "/nonexistent/tessera", ""}, poster()) {}
  UpdateClient::Poster poster() {
    return [this](UpdateClient::Task task) { tasks.push_back(std::move(task)); };
  }
  void run_tasks() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  // Handles `request`; the replies it got so far (later ones arrive too).
  std::vector<std::string>& send(const std::string& request) {
    auto& replies = answers.emplace_back(std::make_unique<std::vector<std::string>>());
    handler.handle(request, BridgeReply{[&replies](const std::string& text) { replies->push_back(text); }, [] {}});
    return *replies;
  }
  std::string reply_to(const std::string& request) {
    auto& replies = send(request);
    EXPECT_EQ(replies.size(), 1U) << request;
    return replies.empty() ? "" : replies.front();
  }

  std::deque<UpdateClient::Task> tasks;
  AppState state;
  NoRelaunch shell;
  CommandContext commands{state, shell, "0.1.6"};
  UpdateClient updates;
  RecordingCopier clipboard;
  std::vector<std::string> events;
  BridgeHandler handler{commands, updates, clipboard, [this](const std::string& event) { events.push_back(event); }};
  std::vector<std::unique_ptr<std::vector<std::string>>> answers;
};

std::string member(std::string_view json, std::string_view key) {
  auto members = json_object_member_views(json);
  EXPECT_TRUE(members) << json;
  const JsonMemberView* found = members ? find_member(*members, key) : nullptr;
  return found != nullptr ? std::string(found->text) : std::string();
}

std::string string_member(std::string_view json, std::string_view key) {
  auto text = json_decode<std::string>(member(json, key));
  EXPECT_TRUE(text) << json;
  return text ? *text : "";
}

// The page's side, with its own key pair: seals its requests in order and
// opens what comes back in arrival order, as the page's bridge does.
class TestPage {
 public:
  explicit TestPage(Backend& backend) : backend_(backend), pair_(BridgeKeyPair::generate().value()) {}

  std::string open_request() const {
    return R"({"id":1,"cmd":"bridge_open","args":{"key":")" + base64_encode(pair_.public_point()) + "\"}}";
  }
  // Opens a channel; the backend's reply when it refused one.
  std::string open() {
    const std::string reply = backend_.reply_to(open_request());
    const std::string ok = member(reply, "ok");
    if (ok.empty()) return reply;
    channel_ = std::stoll(member(ok, "channel"));
    const auto native = decoded(string_member(ok, "key"));
    auto shared = pair_.shared_secret(native);
    BridgePoint native_point{};
    std::copy(native.begin(), native.end(), native_point.begin());
    EXPECT_TRUE(shared && derive_channel_keys(*shared, pair_.public_point(), native_point, keys_));
    return "";
  }

  std::int64_t channel() const { return channel_; }
  std::uint64_t next_counter() const { return sent_ + 1; }
  // A box of `text` for the backend, its counter not yet taken.
  std::string box(std::string_view text, std::uint64_t counter) const {
    BridgeNonce nonce{};
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(counter * 31 + i);
    return sealed(keys_.to_native, counter, nonce, text);
  }
  static std::string request(std::int64_t channel, std::string_view box) {
    return R"({"id":7,"channel":)" + std::to_string(channel) + R"(,"box":")" + std::string(box) + "\"}";
  }
  // The next request in order, its counter taken.
  std::string next_request(std::string_view text) { return request(channel_, box(text, ++sent_)); }

  // Opens a reply or event box; fails the test when it does not verify or
  // does not come next.
  std::string read(std::string_view envelope) {
    const std::string base64 = string_member(envelope, "box");
    const auto bytes = decoded(base64);
    EXPECT_EQ(bridge_box_counter(bytes), received_ + 1) << "out of order: " << envelope;
    received_ = bridge_box_counter(bytes);
    auto text = opened(keys_.to_page, base64);
    EXPECT_TRUE(text) << "does not verify: " << envelope;
    return text.value_or("");
  }
  // A sealed call answered at once: the reply's text.
  std::string call(std::string_view text) { return read(backend_.reply_to(next_request(text))); }

 private:
  Backend& backend_;
  BridgeKeyPair pair_;
  BridgeChannelKeys keys_;
  std::int64_t channel_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t received_ = 0;
};

TEST(BridgeSealTest, RequestsRepliesAndEventsCrossSealedInTheOrderTheyLeave) {
  Backend backend;
  TestPage page(backend);
  ASSERT_EQ(page.open(), "");
  EXPECT_EQ(page.call(R"({"cmd":"get_app_version","args":{}})"), R"({"ok": "0.1.6"})");
  EXPECT_EQ(page.call(R"({"cmd":"no_such_command","args":{}})"), R"({"err": "unknown command `no_such_command`"})");
  EXPECT_EQ(page.call(R"({"cmd":"clipboard_copy_secret","args":{"text":"s3cret パス"}})"), R"({"ok": null})");
  EXPECT_EQ(backend.clipboard.copied, "s3cret パス");

  // An answer given later is sealed when it leaves: after the reply and the
  // event sent meanwhile, with the counter then in force.
  auto& later = backend.send(page.next_request(R"({"cmd":"update_check","args":{}})"));
  EXPECT_TRUE(later.empty());
  EXPECT_EQ(page.call(R"({"cmd":"page_state_take","args":{}})"), R"({"ok": null})");
  backend.handler.send_session_locked(LockReason::Suspending);
  ASSERT_EQ(backend.events.size(), 1U);
  EXPECT_EQ(member(backend.events[0], "channel"), std::to_string(page.channel()));
  EXPECT_EQ(page.read(backend.events[0]), session_locked_event(LockReason::Suspending));
  backend.run_tasks();
  ASSERT_EQ(later.size(), 1U);
  EXPECT_EQ(page.read(later[0]), R"({"err": "更新サーバーが設定されていません"})");

  // Every open channel gets each event; with none, events are dropped.
  TestPage second(backend);
  ASSERT_EQ(second.open(), "");
  EXPECT_NE(second.channel(), page.channel());
  backend.events.clear();
  backend.handler.send_session_locked(LockReason::ScreenLocked);
  ASSERT_EQ(backend.events.size(), 2U);
  for (const std::string& event : backend.events) {
    TestPage& reader = member(event, "channel") == std::to_string(page.channel()) ? page : second;
    EXPECT_EQ(reader.read(event), session_locked_event(LockReason::ScreenLocked));
  }

  // lock_app's reply is sealed before the keys go; an answer still under
  // way then is dropped, and the channel is closed.
  auto& dropped = backend.send(page.next_request(R"({"cmd":"update_check","args":{}})"));
  EXPECT_EQ(page.call(R"({"cmd":"lock_app","args":{}})"), R"({"ok": null})");
  EXPECT_EQ(backend.clipboard.copied, "");
  backend.run_tasks();
  EXPECT_TRUE(dropped.empty()) << dropped.front();
  EXPECT_EQ(backend.reply_to(page.next_request(R"({"cmd":"get_app_version"})")),
            R"({"err": "the bridge channel is not open"})");
  backend.events.clear();
  backend.handler.send_session_locked(LockReason::PageReloaded);
  EXPECT_TRUE(backend.events.empty());

  // A new page opens a channel of its own, numbered afresh.
  TestPage fresh(backend);
  ASSERT_EQ(fresh.open(), "");
  EXPECT_GT(fresh.channel(), second.channel());
  EXPECT_EQ(fresh.call(R"({"cmd":"get_app_version"})"), R"({"ok": "0.1.6"})");
}

TEST(BridgeSealTest, BoxesThatAreNotTheNextOfTheirChannelAreRefusedAndChangeNothing) {
  constexpr char kRequest[] = R"({"cmd":"get_app_version","args":{}})";
  constexpr char kNotVerified[] = "the sealed request does not verify";
  constexpr char kOutOfOrder[] = "the sealed request is out of order";
  constexpr char kNotOpen[] = "the bridge channel is not open";
  // Flips one bit of the box's byte at `offset` (from the end when negative).
  const auto flipped = [](const std::string& box, int offset) {
    auto bytes = decoded(box);
    bytes[offset >= 0 ? static_cast<std::size_t>(offset) : bytes.size() - static_cast<std::size_t>(-offset)] ^= 0x01;
    return base64_encode(bytes);
  };
  struct Case {
    const char* name;
    // The request to refuse, made on the page's open channel.
    std::function<std::string(Backend&, TestPage&)> request;
    const char* refusal;  // the failure text, or its start
    bool channel_stays = true;
  };
  const Case cases[] = {
      {"a counter byte changed",
       [&](Backend&, TestPage& page) {
         return TestPage::request(page.channel(), flipped(page.box(kRequest, page.next_counter()), 7));
       },
       kOutOfOrder},
      {"a nonce byte changed",
       [&](Backend&, TestPage& page) {
         return TestPage::request(page.channel(), flipped(page.box(kRequest, page.next_counter()), 8));
       },
       kNotVerified},
      {"a ciphertext byte changed",
       [&](Backend&, TestPage& page) {
         return TestPage::request(page.channel(), flipped(page.box(kRequest, page.next_counter()), 25));
       },
       kNotVerified},
      {"a tag byte changed",
       [&](Backend&, TestPage& page) {
         return TestPage::request(page.channel(), flipped(page.box(kRequest, page.next_counter()), -1));
       },
       kNotVerified},
      {"cut short",
       [&](Backend&, TestPage& page) {
         auto bytes = decoded(page.box(kRequest, page.next_counter()));
         bytes.resize(kBoxOverhead - 1);
         return TestPage::request(page.channel(), base64_encode(bytes));
       },
       kNotVerified},
      {"not Base64", [&](Backend&, TestPage& page) { return TestPage::request(page.channel(), "AAAA\\u0041"); },
       kNotVerified},
      {"replayed",
       [&](Backend& backend, TestPage& page) {
         const std::string request = page.next_request(kRequest);
         EXPECT_EQ(page.read(backend.reply_to(request)), R"({"ok": "0.1.6"})");
         return request;
       },
       kOutOfOrder},
      {"ahead of one still to come",
       [&](Backend&, TestPage& page) {
         return TestPage::request(page.channel(), page.box(kRequest, page.next_counter() + 1));
       },
       kOutOfOrder},
      {"sealed for another channel",
       [&](Backend& backend, TestPage& page) {
         TestPage other(backend);
         EXPECT_EQ(other.open(), "");
         return TestPage::request(other.channel(), page.box(kRequest, 1));
       },
       kNotVerified},
      {"sent back the way it came (a box for the page)",
       [&](Backend& backend, TestPage& page) {
         // The other channel's first event carries the counter its page's
         // first box would.
         TestPage other(backend);
         EXPECT_EQ(other.open(), "");
         backend.handler.send_session_locked(LockReason::ScreenLocked);
         std::string reflected;
         for (const std::string& event : backend.events) {
           if (member(event, "channel") == std::to_string(other.channel())) {
             reflected = string_member(event, "box");
           } else {
             page.read(event);
           }
         }
         return TestPage::request(other.channel(), reflected);
       },
       kNotVerified},
      {"on a channel never opened",
       [&](Backend&, TestPage& page) { return TestPage::request(page.channel() + 100, page.box(kRequest, 1)); },
       kNotOpen},
      {"without a channel number",
       [&](Backend&, TestPage& page) {
         return R"({"id":3,"channel":"1","box":")" + page.box(kRequest, page.next_counter()) + "\"}";
       },
       kNotOpen},
      {"a plain command", [&](Backend&, TestPage&) { return std::string(R"({"id":3,"cmd":"lock_app","args":{}})"); },
       "the bridge takes only sealed requests (open a channel with bridge_open)"},
      {"bridge_open with a key off the curve",
       [&](Backend&, TestPage&) {
         std::vector<std::uint8_t> point(kBridgePointSize, 0x01);
         point[0] = 0x04;
         return R"({"id":3,"cmd":"bridge_open","args":{"key":")" + base64_encode(point) + "\"}}";
       },
       "the page's bridge key was refused"},
      {"after the channels were forgotten",
       [&](Backend& backend, TestPage& page) {
         backend.handler.forget_channels();
         return page.next_request(kRequest);
       },
       kNotOpen, false},
      {"a ninth channel",
       [&](Backend& backend, TestPage&) {
         for (int i = 0; i < 7; ++i) EXPECT_EQ(TestPage(backend).open(), "");
         return TestPage(backend).open_request();
       },
       "the page has too many bridge channels open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Backend backend;
    TestPage page(backend);
    ASSERT_EQ(page.open(), "");
    EXPECT_EQ(page.call(kRequest), R"({"ok": "0.1.6"})");
    const std::string refused = c.request(backend, page);
    const std::string reply = backend.reply_to(refused);
    // Refused in the clear, as a failure text the page shows unchanged.
    EXPECT_EQ(string_member(reply, "err").substr(0, std::string_view(c.refusal).size()), c.refusal) << reply;
    // The refused box took nothing: the page's next box in order is still
    // the one the backend waits for.
    if (c.channel_stays) {
      EXPECT_EQ(page.call(kRequest), R"({"ok": "0.1.6"})");
    } else {
      EXPECT_EQ(string_member(backend.reply_to(page.next_request(kRequest)), "err"), kNotOpen);
    }
  }
}

}  // namespace
}  // namespace tessera
