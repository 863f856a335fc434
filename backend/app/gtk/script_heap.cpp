#include "app/gtk/script_heap.h"

#include <dlfcn.h>

namespace tessera {
namespace {

// Not part of the public API, but exported by JavaScriptCore for WebKit's
// own tests; looked up at run time so that a library without it still runs.
using CollectFunction = void (*)(JSCContext*, bool);
constexpr const char* kCollectSymbol = "_Z24jscContextGarbageCollectP11_JSCContextb";

CollectFunction collect_function() {
  static const auto function = reinterpret_cast<CollectFunction>(::dlsym(RTLD_DEFAULT, kCollectSymbol));
  return function;
}

bool collection_pending = false;

gboolean collect(gpointer data) {
  collection_pending = false;
  auto* context = static_cast<JSCContext*>(data);
  // Sanitizing the stack clears the freed values' stale copies there too.
  collect_function()(context, true);
  return G_SOURCE_REMOVE;
}

}  // namespace

void collect_script_heap_soon(JSCContext* context) {
  if (context == nullptr || collection_pending || collect_function() == nullptr) return;
  collection_pending = true;
  g_idle_add_full(G_PRIORITY_LOW, collect, g_object_ref(context), g_object_unref);
}

}  // namespace tessera
