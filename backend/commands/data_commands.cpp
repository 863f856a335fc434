// The commands that read and write the groups under the session key. A save
// holds the folder's writer lock, then the session, for its whole file and
// cipher work. A read takes the lock when it can and reads without it when
// it cannot (a read-only folder, an unusable vault.lock, a stopped holder):
// only the starter vault it may have to create needs it.
#include <limits>

#include "commands/command_handlers.h"
#include "vault/backup.h"
#include "vault/group_store.h"
#include "vault/storage.h"

namespace tessera {

CommandResult get_groups(CommandContext& context, const Arguments&) {
  const ReadingLock reading = lock_vault_for_reading();
  std::string answer;
  Status done = context.state.with_session_and_opened([&answer, &reading](std::optional<VaultKey>& key,
                                                                          std::optional<OpenedGroups>& opened,
                                                                          std::optional<DataSeen>& seen) -> Status {
    if (!key) return unexpected(VaultError::session_invalid());
    auto groups = load_groups_compact(*key, opened, seen, reading.writable());
    if (!groups) return forward_error(std::move(groups));
    answer = std::move(*groups);
    return {};
  });
  if (!done) return failure(done.error());
  return answer;
}

CommandResult save_groups(CommandContext& context, const Arguments& arguments) {
  // Checked and written straight from the request's text: no records.
  auto groups = arguments.get<GroupListText>("groups");
  if (!groups) return forward_error(std::move(groups));
  auto vault_lock = lock_vault();
  if (!vault_lock) return failure(vault_lock.error());
  Status done =
      context.state.with_session([&groups](std::optional<VaultKey>& key, std::optional<DataSeen>& seen) -> Status {
        if (!key) return unexpected(VaultError::session_invalid());
        return store_group_list(*key, *groups, seen);
      });
  if (!done) return failure(done.error());
  return std::string(kJsonNull);
}

CommandResult export_data(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("exportPassword");
  if (!password) return forward_error(std::move(password));
  auto backup = export_backup(context.state, password->view());
  if (!backup) return failure(backup.error());
  return json_quote(*backup);
}

CommandResult import_data(CommandContext& context, const Arguments& arguments) {
  auto password = arguments.get<SecretString>("importPassword");
  if (!password) return forward_error(std::move(password));
  // Refused before a copy is decoded. Escapes make the written form at most a
  // little longer than the text for a real backup (pretty JSON, ASCII), so
  // twice the ceiling is only a bound on the work; the exact test follows.
  if (arguments.written_size("rawContent") > 2 * kBackupTextCeiling) {
    return failure(check_backup_text_size(std::numeric_limits<std::size_t>::max()).error());
  }
  auto raw_content = arguments.get<std::string>("rawContent");
  if (!raw_content) return forward_error(std::move(raw_content));
  auto groups = import_backup(context.state, password->view(), *raw_content);
  if (!groups) return failure(groups.error());
  return json_encode(*groups, JsonStyle::Compact);
}

}  // namespace tessera
