#pragma once
// What a vault and its settings hold before the user has changed anything.

#include <vector>

#include "json/records.h"

namespace tessera {

// The list a new vault starts with; the same every time.
std::vector<Group> starter_groups();
AppSettings default_settings();

}  // namespace tessera
