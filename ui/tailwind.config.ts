import type { Config } from "tailwindcss";

const colour = (name: string) => `hsl(var(--${name}) / <alpha-value>)`;

export default {
  darkMode: "class",
  // Every folder the page is built from: a class named only in a folder left
  // out here is silently missing from the style sheet.
  content: ["./index.html", "./{app,shell,workspace,i18n}/**/*.{ts,tsx}"],
  theme: {
    extend: {
      colors: {
        border: colour("border"),
        input: colour("input"),
        ring: colour("ring"),
        background: colour("background"),
        foreground: colour("foreground"),
        primary: { DEFAULT: colour("primary"), foreground: colour("primary-foreground") },
        secondary: { DEFAULT: colour("secondary"), foreground: colour("secondary-foreground") },
        destructive: {
          DEFAULT: colour("destructive"),
          foreground: colour("destructive-foreground"),
          text: colour("destructive-text"),
        },
        muted: { DEFAULT: colour("muted"), foreground: colour("muted-foreground") },
        accent: { DEFAULT: colour("accent"), foreground: colour("accent-foreground") },
        popover: { DEFAULT: colour("popover"), foreground: colour("popover-foreground") },
        card: { DEFAULT: colour("card"), foreground: colour("card-foreground") },
      },
      borderRadius: {
        lg: "var(--radius)",
        md: "calc(var(--radius) - 2px)",
        sm: "calc(var(--radius) - 4px)",
      },
      fontFamily: {
        // Without "Courier New", which Linux maps to a faint Courier clone.
        mono: ["ui-monospace", '"Cascadia Mono"', "Consolas", '"DejaVu Sans Mono"', '"Noto Sans Mono"', "monospace"],
        sans: [
          "-apple-system",
          "BlinkMacSystemFont",
          '"Segoe UI"',
          "Roboto",
          '"Helvetica Neue"',
          '"Noto Sans"',
          "Arial",
          "sans-serif",
          '"Apple Color Emoji"',
          '"Segoe UI Emoji"',
          '"Segoe UI Symbol"',
          '"Noto Color Emoji"',
        ],
      },
    },
  },
  plugins: [],
} satisfies Config;
