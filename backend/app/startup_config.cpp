/*
 * Runs the configuration's assembly on its own thread and turns each way it can fail into one
 * error line.
 */
#include "app/startup_config.h"

#include <optional>

#include "app/config_thread.h"

namespace tessera {

Expected<AppConfig, std::string> assemble_config_at_startup(const ConfigOverrides& overrides) {
  // The outer optional tells "never ran to a result" from "ran and failed". The lambda writes to
  // it by reference, so the thread must have finished before run_on_config_thread returns.
  std::optional<Expected<AppConfig, std::string>> assembled;
  const auto threaded =
      run_on_config_thread([&assembled, &overrides] { assembled.emplace(assemble_app_config(overrides)); });
  if (!threaded) return unexpected("unable to create thread with 8MiB stack: " + threaded.error());
  if (!assembled) return unexpected(std::string("the generated configuration failed during creation: no result"));
  if (!*assembled) return unexpected("the generated configuration failed during creation: " + assembled->error());
  return std::move(**assembled);
}

}  // namespace tessera
