import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig, globalIgnores } from "eslint/config";
import globals from "globals";
import tseslint from "typescript-eslint";

/** Imports point downward only: app, then workspace, then shell. */
function nothingAbove(folders, layer) {
  return {
    files: [`${layer}/**/*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: `^(\\.\\./)+(${folders.join("|")})(/|$)`,
              message: `${layer}/ sits below ${folders.map((folder) => `${folder}/`).join(" and ")}: no imports from there.`,
            },
          ],
        },
      ],
    },
  };
}

export default defineConfig([
  globalIgnores(["dist/", "dist-fake/", "node_modules/"]),
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, tseslint.configs.recommendedTypeChecked, reactHooks.configs.flat.recommended],
    languageOptions: {
      globals: globals.browser,
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
  },
  {
    files: ["**/*.js"],
    extends: [js.configs.recommended],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ["*.config.{js,ts}"],
    languageOptions: { globals: globals.node },
  },
  {
    files: ["tests/**/*.{ts,tsx}"],
    rules: {
      // act(async () => ...) is how Testing Library lets the promises a step starts settle; it needs no await inside.
      "@typescript-eslint/require-await": "off",
      // Vitest types its asymmetric matchers (expect.any, expect.stringMatching) as any on purpose.
      "@typescript-eslint/no-unsafe-assignment": "off",
    },
  },
  nothingAbove(["app", "workspace"], "shell"),
  nothingAbove(["app"], "workspace"),
]);
