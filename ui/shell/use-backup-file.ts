import { useCallback, useRef, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { notifyError } from "./toasts";

export interface ChosenBackupFile {
  name: string;
  /** Null while the file is still being read, and after reading it failed. */
  text: string | null;
}

/** What a cancelled picker does to the file chosen before: drop it, or let it stand. */
export type CancelledPick = "clears" | "keeps";

/**
 * The backup file chosen in a picker, read whole as UTF-8 text in the
 * background. A read that fails shows the error toast `common.error`.
 */
export function useBackupFile(cancelledPick: CancelledPick) {
  const { t } = useTranslation();
  const [file, setFile] = useState<ChosenBackupFile | null>(null);
  // Each choice gets a number, so that a late read of an earlier file never
  // puts its text under a later file's name.
  const latestChoice = useRef(0);

  const clear = useCallback(() => {
    latestChoice.current += 1;
    setFile(null);
  }, []);

  const choose = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      const chosen = event.target.files?.[0];
      if (!chosen) {
        if (cancelledPick === "clears") clear();
        return;
      }
      const choice = ++latestChoice.current;
      setFile({ name: chosen.name, text: null });
      chosen.text().then(
        (text) => {
          if (choice === latestChoice.current) setFile({ name: chosen.name, text });
        },
        () => {
          if (choice === latestChoice.current) notifyError(t("common.error"));
        },
      );
    },
    [cancelledPick, clear, t],
  );

  return { file, choose, clear };
}
