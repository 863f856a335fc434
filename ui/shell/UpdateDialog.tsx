import { AlertCircle, Download, Loader2, Sparkles } from "lucide-react";
import { memo, useEffect, useId, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./controls/Button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./controls/Dialog";
import { downloadAndInstall, relaunchApp, type UpdateHandle } from "./update-client";
import {
  applyDownloadEvent,
  failureMessage,
  IDLE_UPDATE,
  isBusy,
  START_DOWNLOAD,
  type UpdateState,
} from "./update-progress";

interface UpdateDialogProps {
  /** The pending update; the dialog is open while there is one. */
  update: UpdateHandle | null;
  onDismiss: () => void;
  /**
   * The page before this one was installing the update when a lock ended it:
   * the dialog follows that install at once (the shell tells it how far the
   * download has come) instead of offering it again.
   */
  resume: boolean;
  /** Whether the download and install are under way, for the page after a lock. */
  onInstallingChange: (installing: boolean) => void;
}

function StatusLine({ state }: { state: UpdateState }) {
  const { t } = useTranslation();
  const text =
    state.phase === "downloading"
      ? t("updater.dialog.downloading", { progress: state.progress })
      : state.phase === "installing"
        ? t("updater.dialog.installing")
        : t("updater.dialog.restarting");
  const statusId = useId();
  return (
    <div className="grid gap-2">
      <div className="flex items-center justify-between text-sm" role="status">
        <span id={statusId}>{text}</span>
        <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
      </div>
      <div
        className="h-1.5 w-full overflow-hidden rounded-full bg-secondary"
        role="progressbar"
        aria-labelledby={statusId}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={state.progress}
      >
        <div className="h-full bg-primary transition-all duration-300" style={{ width: `${state.progress}%` }} />
      </div>
    </div>
  );
}

export const UpdateDialog = memo(function UpdateDialog({
  update,
  onDismiss,
  resume,
  onInstallingChange,
}: UpdateDialogProps) {
  const { t } = useTranslation();
  const [state, setState] = useState<UpdateState>(IDLE_UPDATE);
  const busy = isBusy(state.phase);
  const ignoreWhileBusy = (event: Event) => {
    if (busy) event.preventDefault();
  };

  async function install() {
    if (!update) return;
    setState(START_DOWNLOAD);
    onInstallingChange(true);
    try {
      await downloadAndInstall(update, (event) => setState((current) => applyDownloadEvent(current, event)));
      setState((current) => ({ ...current, phase: "restarting" }));
      await relaunchApp();
    } catch (failure) {
      onInstallingChange(false);
      setState((current) => ({ ...current, phase: "error", error: failureMessage(failure) }));
    }
  }

  const resumed = useRef(false);
  useEffect(() => {
    if (!resume || !update || resumed.current) return;
    resumed.current = true;
    void install();
    // Once, when the update first shows: install() reads the props it needs as they stand.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [resume, update]);

  return (
    <Dialog
      open={update !== null}
      onOpenChange={(open) => {
        if (!open && !busy) onDismiss();
      }}
    >
      <DialogContent
        closable={!busy}
        onEscapeKeyDown={ignoreWhileBusy}
        onPointerDownOutside={ignoreWhileBusy}
        onInteractOutside={ignoreWhileBusy}
        // The offer may arrive unasked: focus goes to the dialog itself, so a key meant for
        // the screen below (Enter) does not answer it.
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          (event.currentTarget as HTMLElement | null)?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Sparkles className="h-5 w-5" aria-hidden />
            {t("updater.dialog.title")}
          </DialogTitle>
          <DialogDescription>{t("updater.dialog.description", { version: update?.version ?? "" })}</DialogDescription>
          <p className="text-xs text-muted-foreground">
            {t("updater.dialog.current_version", { version: update?.currentVersion ?? "" })}
          </p>
        </DialogHeader>

        {update?.notes ? (
          <div className="grid gap-1.5">
            <p id="release-notes-title" className="text-xs font-medium text-muted-foreground">
              {t("updater.dialog.release_notes")}
            </p>
            {/* Long notes scroll: the box takes focus so that the keyboard can scroll it too. */}
            <pre
              tabIndex={0}
              role="region"
              aria-labelledby="release-notes-title"
              className="max-h-40 overflow-y-auto whitespace-pre-wrap rounded-md border p-3 font-mono text-xs"
            >
              {update.notes}
            </pre>
          </div>
        ) : null}

        {busy && <StatusLine state={state} />}

        {state.phase === "error" && state.error !== null && (
          <div
            role="alert"
            className="flex items-start gap-2 rounded-md border border-destructive/40 bg-destructive/10 p-3 text-sm text-destructive-text"
          >
            <AlertCircle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
            <span>{t("updater.dialog.error", { error: state.error })}</span>
          </div>
        )}

        <DialogFooter>
          {state.phase === "idle" && (
            <>
              <Button variant="outline" onClick={onDismiss}>
                {t("updater.dialog.later")}
              </Button>
              <Button onClick={() => void install()}>
                <Download aria-hidden />
                {t("updater.dialog.update_now")}
              </Button>
            </>
          )}
          {state.phase === "error" && (
            <>
              <Button variant="outline" onClick={onDismiss}>
                {t("updater.dialog.close")}
              </Button>
              <Button onClick={() => void install()}>{t("updater.dialog.retry")}</Button>
            </>
          )}
          {busy && (
            <Button variant="outline" disabled>
              <Loader2 className="animate-spin" aria-hidden />
              {t("updater.dialog.installing")}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
});
