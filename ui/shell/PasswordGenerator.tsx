import { Dices } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./controls/Button";
import { cn } from "./controls/cn";
import { Input } from "./controls/Input";
import { Label } from "./controls/Label";
import { Popover, PopoverContent, PopoverTrigger } from "./controls/Popover";
import {
  clampLength,
  CLASS_ORDER,
  DEFAULT_GENERATOR_OPTIONS,
  generatePassword,
  MAX_GENERATED_LENGTH,
  MIN_GENERATED_LENGTH,
  type CharacterClass,
} from "./password-generator";

const CLASS_LABEL = {
  lower: "password.classLower",
  upper: "password.classUpper",
  digits: "password.classDigits",
  symbols: "password.classSymbols",
} as const satisfies Record<CharacterClass, string>;

interface PasswordGeneratorProps {
  /** Receives each password generated; the caller puts it where it belongs. */
  onGenerate: (password: string) => void;
  /** Takes over where focus goes when the panel closes (the button that opened it by default). */
  onClosed?: () => void;
  /** Open and close the panel from outside too (a shortcut key). */
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  /** The shortcut that opens the panel, said in the button's hover title. */
  shortcut?: string;
  disabled?: boolean;
  className?: string;
  /** -1 beside a form's field, so that Tab goes from field to field; the shortcut reaches it then. */
  tabIndex?: number;
}

/** Marks the panel, for an editor to tell that focus went into it rather than away. */
export const GENERATOR_PANEL_ATTRIBUTE = "data-password-generator";

export function isInGeneratorPanel(node: EventTarget | Element | null): boolean {
  return node instanceof Element && node.closest(`[${GENERATOR_PANEL_ATTRIBUTE}]`) !== null;
}

/**
 * A button that opens a small panel: the length and the character classes, and a button that
 * generates a password from them and hands it over. The choices last while the page does.
 */
export function PasswordGenerator(props: PasswordGeneratorProps) {
  const { onGenerate, onClosed, shortcut, disabled, className, tabIndex } = props;
  const { t } = useTranslation();
  const [openHere, setOpenHere] = useState(false);
  const open = props.open ?? openHere;
  const setOpen = (next: boolean) => {
    setOpenHere(next);
    props.onOpenChange?.(next);
  };
  const [lengthText, setLengthText] = useState(String(DEFAULT_GENERATOR_OPTIONS.length));
  const [classes, setClasses] = useState<readonly CharacterClass[]>(DEFAULT_GENERATOR_OPTIONS.classes);
  const lengthId = useId();
  const ownId = useId();

  function generate() {
    const length = clampLength(Number(lengthText));
    setLengthText(String(length));
    onGenerate(generatePassword({ length, classes }));
    setOpen(false);
  }

  function toggle(name: CharacterClass, on: boolean) {
    setClasses((last) => CLASS_ORDER.filter((each) => (each === name ? on : last.includes(each))));
  }

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button
          type="button"
          variant="outline"
          size="icon"
          className={cn("shrink-0", className)}
          title={shortcut ? `${t("password.generate")} (${shortcut})` : t("password.generate")}
          aria-label={t("password.generate")}
          tabIndex={tabIndex}
          disabled={disabled}
          // Pressed inside a cell's editor, the button must not take focus from it (a blur ends the edit).
          onMouseDown={(event) => event.preventDefault()}
        >
          <Dices aria-hidden />
        </Button>
      </PopoverTrigger>
      <PopoverContent
        role="dialog"
        aria-label={t("password.generate")}
        {...{ [GENERATOR_PANEL_ATTRIBUTE]: "" }}
        // The panel is drawn elsewhere in the page but sits inside a form or a table in the
        // component tree: its keys must not reach the grid's or the editor's handlers there.
        onKeyDown={(event) => event.stopPropagation()}
        onCloseAutoFocus={(event) => {
          if (!onClosed) return;
          event.preventDefault();
          onClosed();
        }}
      >
        <div
          className="grid gap-3"
          onKeyDown={(event) => {
            // Enter in the panel generates, and never submits the form or commits the cell behind it.
            if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
            event.preventDefault();
            event.stopPropagation();
            if (classes.length > 0) generate();
          }}
        >
          <div className="grid gap-1.5">
            <Label htmlFor={lengthId}>{t("password.length")}</Label>
            <Input
              id={lengthId}
              type="number"
              inputMode="numeric"
              min={MIN_GENERATED_LENGTH}
              max={MAX_GENERATED_LENGTH}
              value={lengthText}
              onChange={(event) => setLengthText(event.target.value)}
              onBlur={() => setLengthText(String(clampLength(Number(lengthText))))}
            />
          </div>
          <fieldset className="grid gap-1.5">
            <legend className="mb-1 text-sm font-medium">{t("password.classes")}</legend>
            {CLASS_ORDER.map((name) => (
              <label key={name} className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  id={`${ownId}-${name}`}
                  className="size-4 accent-primary"
                  checked={classes.includes(name)}
                  onChange={(event) => toggle(name, event.target.checked)}
                />
                {t(CLASS_LABEL[name])}
              </label>
            ))}
          </fieldset>
          <Button type="button" disabled={classes.length === 0} onClick={generate}>
            {t("password.generateButton")}
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
