import { forwardRef, type ButtonHTMLAttributes } from "react";
import { cn } from "./cn";

type Variant = "primary" | "outline" | "ghost" | "destructive";
type Size = "default" | "sm" | "icon";

// High Contrast drops fills and shadows: a filled button keeps a thick edge there, so that it
// still reads as a button, and as the weightier of two beside an outlined one.
const FILLED_IN_FORCED_COLOURS = "forced-colors:border-2 forced-colors:border-[ButtonText]";

const VARIANTS: Record<Variant, string> = {
  primary: `bg-primary text-primary-foreground shadow hover:bg-primary/90 ${FILLED_IN_FORCED_COLOURS}`,
  outline: "border border-input bg-background shadow-sm hover:bg-accent hover:text-accent-foreground",
  ghost: "hover:bg-accent hover:text-accent-foreground",
  destructive: `bg-destructive text-destructive-foreground shadow-sm hover:bg-destructive/90 ${FILLED_IN_FORCED_COLOURS}`,
};

const SIZES: Record<Size, string> = {
  default: "h-9 px-4 py-2",
  sm: "h-8 px-3 text-xs",
  icon: "h-8 w-8",
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: Variant;
  size?: Size;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "primary", size = "default", className, type = "button", ...props },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={cn(
        "inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-md text-sm font-medium transition-colors",
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background",
        "disabled:pointer-events-none disabled:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0",
        VARIANTS[variant],
        SIZES[size],
        className,
      )}
      {...props}
    />
  );
});
