#pragma once
// What the commands may ask of the desktop shell that hosts them.

#include "core/vault_error.h"

namespace tessera {

class ShellControl {
 public:
  // Ends this process in an orderly way and starts the same executable anew.
  // Returns only when the restart cannot be done.
  virtual Status request_relaunch() = 0;

 protected:
  ~ShellControl() = default;
};

}  // namespace tessera
