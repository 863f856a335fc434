#pragma once
// Keeping secrets out of reach of other programs of the same user: no core
// files, no debugger attaching without privilege, and pages for key material
// that stay in RAM and out of any dump.

#include <cstddef>

namespace tessera::platform {

// Called first thing in main(). Makes the process non-dumpable (so neither a
// crash's core file nor a same-user debugger or /proc/<pid>/mem reader gets
// its memory), sets the core-file limit to zero and the file-creation mask
// to 077 (new files and folders are the user's only). Best effort: a system
// that refuses leaves the process as it was.
void harden_process();

// Vault-sized blocks from this size on are advised for huge pages where the
// kernel offers them (the wiping heap's and the secret pages alike): a fault
// per 4 KiB page costs more than copying and ciphering the bytes themselves.
inline constexpr std::size_t kHugePagesFrom = std::size_t{8} << 20;

// Whole pages for secrets: locked into RAM where the limits allow
// (RLIMIT_MEMLOCK; on Windows the working set) and marked to be left out of
// core dumps. Failing to lock or mark them is not fatal; failing to allocate
// is (returns nullptr). Released pages are wiped first, then unlocked. The
// session's key and every vault-sized wiping buffer (core/secret.h) live in
// such pages.
void* allocate_secret_pages(std::size_t size);
void release_secret_pages(void* pages, std::size_t size) noexcept;

}  // namespace tessera::platform
