// WebKit's own allocator (bmalloc/libpas) leaves the blocks it frees as they
// were, out of reach of the wiping heap, and the bridge's messages pass
// through it in this process. WebKit hands every allocation to the C
// allocator instead when it finds a sanitizer's entry point in the process
// (it looks the name up with dlsym once, from its libraries' constructors,
// before main runs). This program exports an empty one, so that decision is
// made for the system heap from the first allocation on, without setting
// `Malloc=1` and starting the program a second time. Only this process is
// affected: the web engine's child processes keep WebKit's allocator.
//
// e2e/desktop/06-memory checks the outcome on the WebKit actually installed.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSERA_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESSERA_HAS_ADDRESS_SANITIZER 1
#endif

#ifndef TESSERA_HAS_ADDRESS_SANITIZER
// The name is the one WebKit looks for; the linker exports it
// (--export-dynamic-symbol in gtk_shell.cmake).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" __attribute__((visibility("default"), used)) void __asan_init() {}
#endif
