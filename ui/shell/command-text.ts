// The text of a command as the bridge seals it. A save carries the whole
// vault after every edit, so its text is made from pieces that outlive the
// edit instead of being encoded again from the start.

// JSON.stringify writes a lone surrogate (half of a pair, as pasted text can
// hold) as a \uD8xx-\uDFxx escape, and writes every whole pair as it is: such
// an escape in its output is always a lone surrogate, which the backend's
// reader refuses, and with it every later save of the vault. It becomes
// U+FFFD, as the text's own encoding would make it.
const LONE_SURROGATE_ESCAPE = /(?<!\\)((?:\\\\)*)\\u[dD][89a-fA-F][0-9a-fA-F]{2}/g;

/** JSON text from JSON.stringify with every lone surrogate replaced by U+FFFD. */
export function wellFormedJson(text: string): string {
  return text.includes("\\u") ? text.replace(LONE_SURROGATE_ESCAPE, "$1\\ufffd") : text;
}

// A vault's rows are replaced, never changed, by an edit, so each keeps its
// JSON text for as long as it lives: the whole-vault save that follows an
// edit encodes the rows that edit made and reuses the text of all the others.
const rowTexts = new WeakMap<object, string>();

function rowText(row: unknown): string {
  if (typeof row !== "object" || row === null) return wellFormedJson(JSON.stringify(row) ?? "null");
  let text = rowTexts.get(row);
  if (text === undefined) {
    text = wellFormedJson(JSON.stringify(row));
    rowTexts.set(row, text);
  }
  return text;
}

/** A group as JSON text, its rows' from the cache; any other key is encoded as it is. */
function groupText(group: unknown): string {
  if (typeof group !== "object" || group === null || !("rows" in group) || !Array.isArray(group.rows)) {
    return wellFormedJson(JSON.stringify(group) ?? "null");
  }
  const { rows, ...rest } = group;
  const head = wellFormedJson(JSON.stringify(rest));
  return `${head.slice(0, -1)}${head === "{}" ? "" : ","}"rows":[${rows.map(rowText).join(",")}]}`;
}

/** A command as the sealed request's text: what JSON.stringify({ cmd, args }) gives, in less time for a save. */
export function commandText(cmd: string, args: Record<string, unknown>): string {
  const { groups, ...others } = args;
  if (cmd !== "save_groups" || !Array.isArray(groups) || Object.keys(others).length > 0) {
    return JSON.stringify({ cmd, args });
  }
  return `{"cmd":"save_groups","args":{"groups":[${groups.map(groupText).join(",")}]}}`;
}
