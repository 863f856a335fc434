#pragma once
// Hands work from any thread to the GLib main loop, in the order it was
// handed over.

#include "app/update/update_client.h"

namespace tessera {

UpdateClient::Poster main_thread_poster();

}  // namespace tessera
