// The records the page exchanges with the backend, with the JSON keys the
// backend reads and writes (camel case for columns, snake case for settings).

export interface Column {
  id: string;
  name: string;
  isPassword: boolean;
}

export interface Row {
  id: string;
  /** Cell texts keyed by column id; a missing key is an empty cell. */
  cells: Record<string, string>;
}

export interface Group {
  id: string;
  name: string;
  columns: Column[];
  rows: Row[];
}

export type ThemeChoice = "system" | "light" | "dark";

export interface AppSettings {
  theme: string;
  language: string;
  auto_lock_enabled: boolean;
  /** Whole minutes; the settings dialog only lets 1 to 59 through. */
  auto_lock_time: number;
}

/** What the page assumes until get_settings answers; the backend's defaults too. */
export const DEFAULT_SETTINGS: Readonly<AppSettings> = Object.freeze({
  theme: "system",
  language: "ja",
  auto_lock_enabled: true,
  auto_lock_time: 5,
});
