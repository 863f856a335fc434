#include "app/relay_script.h"

namespace tessera {

Expected<std::string, std::string> relay_script(AssetPack pack, std::string_view relay_name) {
  auto relay = asset_text(pack, relay_name);
  if (!relay) return relay;
  auto envelope = asset_text(pack, "relay-envelope.js");
  if (!envelope) return envelope;
  // The line breaks end any comment a file closes with.
  return *relay + "\n(" + *envelope + "\n);\n";
}

}  // namespace tessera
