import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../shell/controls/Button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "../shell/controls/Dialog";

export interface ConfirmRequest {
  title: string;
  description?: string;
  /** The name of what the action touches, shown apart under the description so that it reads as itself. */
  subject?: string;
  /** Defaults to common.delete. */
  confirmLabel?: string;
  /** Defaults to common.cancel. */
  cancelLabel?: string;
  /** A red confirm button; on unless the caller turns it off. */
  destructive?: boolean;
  onConfirm: () => void;
  /** Where focus goes on closing when the button that asked is gone (it deleted its own row, group or column). */
  returnFocus?: () => HTMLElement | null | undefined;
}

// Tells the dialog primitive that leaving out the description is meant.
const NO_DESCRIPTION = { "aria-describedby": undefined };

interface ConfirmDialogProps {
  /** The question on screen, or null while none is asked. */
  request: ConfirmRequest | null;
  onClose: () => void;
}

/** Asks before something that cannot be undone; only the confirm button runs the action. */
export function ConfirmDialog({ request: asked, onClose }: ConfirmDialogProps) {
  const { t } = useTranslation();
  // The last question stays for the closing: its texts while the dialog fades, and where focus goes back to.
  const [request, setRequest] = useState(asked);
  if (asked && asked !== request) setRequest(asked);
  const destructive = request?.destructive ?? true;

  function confirm() {
    request?.onConfirm();
    onClose();
  }

  return (
    <Dialog open={asked !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-sm"
        fallbackFocus={request?.returnFocus}
        {...(request?.description ? {} : NO_DESCRIPTION)}
      >
        <DialogHeader>
          <DialogTitle>{request?.title}</DialogTitle>
          {request?.description && (
            <DialogDescription>
              {request.description}
              {request.subject !== undefined && (
                <span className="mt-2 block break-words font-semibold text-foreground">{request.subject}</span>
              )}
            </DialogDescription>
          )}
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {request?.cancelLabel ?? t("common.cancel")}
          </Button>
          <Button variant={destructive ? "destructive" : "primary"} onClick={confirm}>
            {request?.confirmLabel ?? t("common.delete")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
