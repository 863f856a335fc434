#pragma once
// The native side's JavaScript heap. Every bridge message arrives as a
// JavaScript string in a context of this process, and every reply leaves as
// one; those strings live until that heap is next collected, which, with so
// few allocations, may be never.

#include <jsc/jsc.h>

namespace tessera {

// Collects `context`'s heap once the current message has been handled (from
// the main loop, coalesced). Uses WebKit's collection entry point where the
// installed library exports it; otherwise does nothing.
void collect_script_heap_soon(JSCContext* context);

}  // namespace tessera
