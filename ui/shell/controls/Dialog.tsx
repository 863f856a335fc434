import * as DialogPrimitive from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { forwardRef, useRef, type ComponentPropsWithoutRef, type HTMLAttributes } from "react";
import FIXED_TEXT from "../../i18n/fixed-texts.json";
import { cn } from "./cn";

export const Dialog = DialogPrimitive.Root;

interface DialogContentProps extends ComponentPropsWithoutRef<typeof DialogPrimitive.Content> {
  /** False hides the corner close button (the dialog then closes only from its own buttons). */
  closable?: boolean;
  /** Where focus goes on closing when what opened the dialog is gone (a deleted group's menu button). */
  fallbackFocus?: () => HTMLElement | null | undefined;
}

/**
 * The element that focus goes back to: the one focused at opening, or, when
 * that was an entry of a drop-down menu (which goes away with the menu), the
 * button that opened the menu.
 */
function openerOf(focused: Element | null): HTMLElement | null {
  if (!(focused instanceof HTMLElement)) return null;
  const menu = focused.closest<HTMLElement>('[role="menu"]');
  if (menu?.id) return document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(menu.id)}"]`);
  return focused === document.body ? null : focused;
}

export const DialogContent = forwardRef<HTMLDivElement, DialogContentProps>(function DialogContent(
  { className, children, closable = true, fallbackFocus, onOpenAutoFocus, onCloseAutoFocus, ...props },
  ref,
) {
  // The dialogs are opened from state, not from a dialog trigger, so the
  // primitive would not know where focus should go back to on closing.
  const opener = useRef<HTMLElement | null>(null);
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className="animate-overlay-in fixed inset-0 z-50 bg-black/50" />
      <DialogPrimitive.Content
        ref={ref}
        onOpenAutoFocus={(event) => {
          opener.current = openerOf(document.activeElement);
          onOpenAutoFocus?.(event);
        }}
        onCloseAutoFocus={(event) => {
          onCloseAutoFocus?.(event);
          if (event.defaultPrevented) return;
          event.preventDefault();
          const back = opener.current?.isConnected ? opener.current : fallbackFocus?.();
          back?.focus();
        }}
        className={cn(
          "animate-dialog-in fixed left-1/2 top-1/2 z-50 grid w-[calc(100%-2rem)] max-w-md -translate-x-1/2 -translate-y-1/2",
          "gap-4 rounded-lg border bg-background p-6 text-foreground shadow-lg focus:outline-none",
          // A window too low for the whole dialog (a scaled screen) scrolls it within itself.
          "max-h-[calc(100vh-1rem)] overflow-y-auto",
          className,
        )}
        {...props}
      >
        {children}
        {closable && (
          <DialogPrimitive.Close
            aria-label={FIXED_TEXT.close}
            className="absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100 focus:outline-none focus-visible:ring-2 focus-visible:ring-ring"
          >
            <X className="h-4 w-4" aria-hidden />
          </DialogPrimitive.Close>
        )}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
});

export function DialogHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex flex-col gap-1.5 text-left", className)} {...props} />;
}

export function DialogFooter({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex flex-row justify-end gap-2", className)} {...props} />;
}

export const DialogTitle = forwardRef<HTMLHeadingElement, ComponentPropsWithoutRef<typeof DialogPrimitive.Title>>(
  function DialogTitle({ className, ...props }, ref) {
    return (
      <DialogPrimitive.Title
        ref={ref}
        className={cn("text-lg font-semibold leading-none tracking-tight", className)}
        {...props}
      />
    );
  },
);

export const DialogDescription = forwardRef<
  HTMLParagraphElement,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Description>
>(function DialogDescription({ className, ...props }, ref) {
  return (
    <DialogPrimitive.Description ref={ref} className={cn("text-sm text-muted-foreground", className)} {...props} />
  );
});
