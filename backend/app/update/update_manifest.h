#pragma once
// The update server's manifest: which version it offers, for which platform,
// where the download lives and the signature it must carry.

#include <optional>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessera {

struct UpdateManifest {
  std::string version;                  // a valid semantic version
  std::string notes;                    // empty when absent
  std::optional<std::string> pub_date;  // as published, an RFC 3339 date-time
  std::string url;                      // of the running platform's entry
  std::string signature;                // Base64 of a minisign signature file
  std::string raw_json;                 // the whole manifest, compact
};

// Reads the manifest, taking the entry of `platform` ("linux-x86_64"). Every
// fault (JSON, a missing or mistyped key, an invalid version or date, no
// entry for the platform) is a failure described in English.
Expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text, std::string_view platform);

// True when `offered` is a newer version than `running` (both must parse).
Expected<bool, std::string> offers_newer_version(std::string_view offered, std::string_view running);

// RFC 3339 "date-time", e.g. 2025-04-01T12:00:00Z or ...T12:00:00.5+09:00.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace tessera
