#pragma once
// The records the vault keeps on disk and exchanges with the UI. The backend
// treats their contents as opaque: nothing here validates ids or texts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessera {

struct Column {
  std::string id;
  std::string name;
  bool is_password = false;
  bool operator==(const Column&) const = default;
};

struct Row {
  std::string id;
  // Keyed by column id; may miss columns or hold keys of no column.
  std::map<std::string, std::string> cells;
  bool operator==(const Row&) const = default;
};

struct Group {
  std::string id;
  std::string name;
  std::vector<Column> columns;
  std::vector<Row> rows;
  bool operator==(const Group&) const = default;
};

struct AppSettings {
  std::string theme;
  std::string language;
  bool auto_lock_enabled = false;
  std::uint32_t auto_lock_time = 0;
  bool operator==(const AppSettings&) const = default;
};

struct PasswordAuthData {
  std::string salt;  // Base64
  std::string hash;  // Base64
  bool operator==(const PasswordAuthData&) const = default;
};

struct EncryptedPayload {
  std::uint8_t version = 1;
  std::string salt;        // Base64, 16 bytes
  std::string nonce;       // Base64, 12 bytes
  std::string ciphertext;  // Base64, encrypted bytes then the 16-byte tag
  bool operator==(const EncryptedPayload&) const = default;
};

struct ExportPackage {
  std::uint32_t version = 1;
  std::vector<Group> groups;
  bool operator==(const ExportPackage&) const = default;
};

}  // namespace tessera
