// Texts that read the same whatever the UI language.
export const FIXED_TEXT = {
  productName: "Tessera",
  /** Between the two ways of starting on the setup screen. */
  or: "または",
  /** Before the chosen backup file's name. */
  selectedFile: "選択中: ",
  selectGroup: "グループを選択してください",
  passwordColumnExplanation: "値を伏せ字表示にし、クリックでコピー可能にします",
  /** After a group's row count, which follows an opening parenthesis. */
  recordsSuffix: " records)",
  /** What assistive technology reads for a dialog's close button. */
  close: "Close",
} as const;
