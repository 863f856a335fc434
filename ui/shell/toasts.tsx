import { memo, type FocusEvent } from "react";
import { Toaster, toast } from "sonner";

export const TOAST_DURATION_MS = 4000;
export const MAX_VISIBLE_TOASTS = 3;

export function notifySuccess(text: string): void {
  toast.success(text);
}

export function notifyError(text: string): void {
  toast.error(text);
}

/** The one notification area, top-right, present in every screen. */
export const Toasts = memo(function Toasts() {
  return (
    // The library sends focus back to where it came from whenever it leaves the
    // notices, so Tab past a notice would bounce back to the last control; its
    // focus tracking is kept from seeing focus move and Tab goes on as usual.
    <div className="contents" onFocusCapture={stopFocusTracking} onBlurCapture={stopFocusTracking}>
      <Toaster
        position="top-right"
        // Below the workspace header and the table's toolbar (3.5rem each), so a
        // notice never covers their buttons or the search field (a hovered
        // notice stops its own countdown and would keep them covered).
        offset={{ top: "7.5rem", right: "1rem" }}
        // The notices keep their light look in the dark theme too.
        theme="light"
        // The library brings its own font list; the page's own reads the same
        // as every other text.
        style={{ fontFamily: "inherit" }}
        richColors
        duration={TOAST_DURATION_MS}
        visibleToasts={MAX_VISIBLE_TOASTS}
        // The library's own name for the region is English ("Notifications alt+T") whatever the
        // page's language. Unnamed, the region still reads each notice, in the UI's language.
        customAriaLabel=""
      />
    </div>
  );
});

function stopFocusTracking(event: FocusEvent): void {
  event.stopPropagation();
}
