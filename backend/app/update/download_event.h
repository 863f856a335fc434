#pragma once
// What the page hears of an update's download, in order: its start (with the
// length the server announced, if any), each chunk's size, and its end.
#include <cstdint>
#include <optional>

namespace tessera {

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started
  std::uint64_t chunk_length = 0;               // Progress
};

}  // namespace tessera
