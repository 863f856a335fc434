import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Modes: "production" (`vite build`) is the page the program embeds and talks
// to the real backend only; "development" (`vite`) and "fake" (`vite build
// --mode fake`, written to dist-fake/) run in a plain browser against the
// in-memory backend. The flag is a compile-time constant so the production
// bundle carries no trace of the fake.
export default defineConfig(({ mode }) => ({
  root: fileURLToPath(new URL(".", import.meta.url)),
  // The program serves the page from its own scheme, so every asset path
  // stays relative to index.html.
  base: "./",
  esbuild: { jsx: "automatic" },
  define: {
    __FAKE_BACKEND__: JSON.stringify(mode === "development" || mode === "fake"),
  },
  build: {
    outDir: mode === "fake" ? "dist-fake" : "dist",
    emptyOutDir: true,
    target: "es2022",
    // The workspace is a chunk of its own, fetched after the first screen; the
    // web view knows module preloading, so no polyfill for it.
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        // The page names its icon /icon.svg, beside index.html, where the
        // shell and anything else reading the page expect it.
        assetFileNames: (asset) => (asset.names.includes("icon.svg") ? "icon.svg" : "assets/[name]-[hash][extname]"),
      },
      onwarn(warning, warn) {
        // React server-component markers in the libraries mean nothing to a client-only page.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./tests/setup.ts"],
    include: ["tests/**/*.test.{ts,tsx}"],
    restoreMocks: true,
  },
}));
