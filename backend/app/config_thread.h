#pragma once
// Runs a piece of start-up work on a thread of its own with an 8 MiB stack
// and waits for it, so deep work during start-up never depends on the size
// of the main thread's stack.

#include <cstddef>
#include <functional>
#include <string>

#include "core/expected.h"

namespace tessera {

inline constexpr std::size_t kConfigThreadStack = std::size_t{8} * 1024 * 1024;

// Fails with the system's description when the thread cannot be created.
// Work that throws ends there, having done what it did before the throw.
Expected<void, std::string> run_on_config_thread(const std::function<void()>& work);

}  // namespace tessera
