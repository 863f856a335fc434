// tessera-cmd: the command surface without a window, for tests, scripts and
// diagnosis. One process is one application run: a session opened by one
// line stays open for the next ones.
//
// Lines carry passwords and replies carry the groups, so both go through
// wiping buffers and straight to the descriptors: the standard streams' own
// buffers would keep the last of them for the life of the process.
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstddef>
#include <string>

#include "app/command_line_protocol.h"
#include "app/messages.h"
#include "core/platform/process.h"
#include "core/secret.h"

namespace {

class NoShell final : public tessera::ShellControl {
 public:
  tessera::Status request_relaunch() override {
    return tessera::unexpected(tessera::VaultError::other(tessera::messages::kNoRelaunchHeadless));
  }
};

#if defined(_WIN32)
long read_some(char* buffer, std::size_t size) { return ::_read(0, buffer, static_cast<unsigned>(size)); }
long write_some(const char* data, std::size_t size) { return ::_write(1, data, static_cast<unsigned>(size)); }
#else
long read_some(char* buffer, std::size_t size) { return ::read(0, buffer, size); }
long write_some(const char* data, std::size_t size) { return ::write(1, data, size); }
#endif

bool write_all(std::string_view text) {
  while (!text.empty()) {
    const long written = write_some(text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Answers one line; the reply is wiped once written.
bool answer(tessera::CommandContext& context, std::string_view line) {
  std::string reply = tessera::answer_command_line(context, line);
  reply += '\n';
  const bool written = write_all(reply);
  OPENSSL_cleanse(reply.data(), reply.capacity());
  return written;
}

}  // namespace

int main() {
  tessera::platform::harden_process();
  tessera::AppState state;
  NoShell shell;
  tessera::CommandContext context{state, shell, TESSERA_VERSION};
  tessera::SecretBytes chunk(65536);
  tessera::WipedString pending;
  for (;;) {
    const long got = read_some(reinterpret_cast<char*>(chunk.data()), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(got));
    OPENSSL_cleanse(chunk.data(), static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end = pending.find('\n'); end != tessera::WipedString::npos; end = pending.find('\n', start)) {
      if (!answer(context, std::string_view(pending.data() + start, end - start))) return 0;
      start = end + 1;
    }
    // What is left is the start of the next line; the answered part is wiped.
    OPENSSL_cleanse(pending.data(), start);
    pending.erase(0, start);
    OPENSSL_cleanse(pending.data() + pending.size(), pending.capacity() - pending.size());
  }
  // A last line without its line break is still a line, as getline had it.
  if (!pending.empty()) answer(context, std::string_view(pending.data(), pending.size()));
  return 0;
}
