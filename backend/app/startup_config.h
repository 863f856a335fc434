#pragma once
// The configuration both desktop programs assemble before anything else, on
// the 8 MiB configuration thread.

#include <string>

#include "app/app_config.h"
#include "core/expected.h"

namespace tessera {

// The error is the whole line the program prints before it ends with its
// start-up failure status.
Expected<AppConfig, std::string> assemble_config_at_startup(const ConfigOverrides& overrides);

}  // namespace tessera
