#pragma once
// The error of every vault operation and command. The text of each kind is
// what the UI receives as a failed command's answer.

#include <string>
#include <utility>

#include "core/expected.h"

namespace tessera {

class VaultError {
 public:
  enum class Kind { Crypto, Io, Json, PasswordMismatch, SessionInvalid, InvalidFormat, Other };

  VaultError() = default;
  static VaultError crypto(std::string detail) { return {Kind::Crypto, std::move(detail)}; }
  static VaultError io(std::string system_description) { return {Kind::Io, std::move(system_description)}; }
  static VaultError json(std::string reader_description) { return {Kind::Json, std::move(reader_description)}; }
  static VaultError password_mismatch() { return {Kind::PasswordMismatch, {}}; }
  static VaultError session_invalid() { return {Kind::SessionInvalid, {}}; }
  static VaultError invalid_format(std::string detail) { return {Kind::InvalidFormat, std::move(detail)}; }
  static VaultError other(std::string detail) { return {Kind::Other, std::move(detail)}; }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // The kind's fixed prefix followed by the carried text.
  std::string text() const;

  bool operator==(const VaultError&) const = default;

 private:
  VaultError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_ = Kind::Other;
  std::string detail_;
};

template <class T>
using Result = Expected<T, VaultError>;
using Status = Expected<void, VaultError>;

}  // namespace tessera
