#pragma once
// One running program per user: a named mutex whose name carries the user's
// SID. A second launch finds the first one's main window, lets it take the
// foreground, asks it to come forward and ends with exit status 0.

#include <windows.h>

#include <string>

#include "core/expected.h"

namespace tessera::win32 {

// The message a second launch posts to the running program's main window.
UINT activation_message();

class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is the first; false when another runs.
  Expected<bool, std::string> claim(const std::string& identifier);
  // Asks the running program to bring its window forward; waits a while for
  // its window to exist when it is still starting.
  Expected<void, std::string> hand_over() const;
  // Lets go early, so a program started in our place can claim it.
  void release();

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace tessera::win32
