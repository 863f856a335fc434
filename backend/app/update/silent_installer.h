#pragma once
// Windows: the update is the per-user installer; it runs silently (/S) and
// the program waits for it, since it replaces the running program in place.

#include <filesystem>
#include <string>

#include "core/expected.h"

namespace tessera {

// The installer's command line: silent, into `program_folder` (the folder
// of the running program, wherever the user installed or unzipped it). NSIS
// reads /D= only as the last argument, absolute and unquoted, spaces and all.
std::wstring installer_command_line(const std::filesystem::path& installer,
                                    const std::filesystem::path& program_folder);

// Fails when it cannot start, does not finish within ten minutes or ends
// with a status other than 0. The installer file is deleted afterwards.
Expected<void, std::string> run_silent_installer(const std::filesystem::path& installer,
                                                 const std::filesystem::path& program_folder);

}  // namespace tessera
