// Lint rules for the harness: the recommended set, with Node's globals for the
// suite's own files. Scripts sent into the page are strings, so the browser's
// globals are never needed here.
import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["node_modules/"] },
  js.configs.recommended,
  {
    files: ["**/*.mjs"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      globals: { ...globals.node },
    },
  },
];
