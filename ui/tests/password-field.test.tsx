import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { PasswordField } from "../shell/controls/PasswordField";
import { ja, MASTER, renderRoot } from "./helpers";

function Harness({ labelHidden = false, describedBy }: { labelHidden?: boolean; describedBy?: string }) {
  const [value, setValue] = useState("");
  return (
    <form>
      <PasswordField
        label="Master"
        labelHidden={labelHidden}
        autoComplete="new-password"
        value={value}
        onValueChange={setValue}
        aria-describedby={describedBy}
      />
      <p id="hint">hint</p>
      <button type="submit">Go</button>
    </form>
  );
}

const field = () => screen.getByLabelText("Master");
const toggle = () => screen.getByRole("button", { name: ja.password.show });
const warning = () => screen.queryByText(ja.password.capsLockOn);

describe("a password field's show/hide toggle", () => {
  it.each([
    ["with a drawn label", false],
    ["with a hidden label", true],
  ])("shows and hides what was typed, keeping it, %s", async (_case, labelHidden) => {
    const user = userEvent.setup();
    render(<Harness labelHidden={labelHidden} />);
    await user.type(field(), "s3cret");
    const steps: Array<[string, string]> = [
      ["text", "true"],
      ["password", "false"],
    ];
    for (const [type, pressed] of steps) {
      await user.click(toggle());
      expect(field()).toHaveAttribute("type", type);
      expect(toggle()).toHaveAttribute("aria-pressed", pressed);
      expect(field()).toHaveValue("s3cret");
    }
  });

  it("stays out of the Tab order, and Alt+F8 in the field switches it", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.type(field(), "s3cret");
    expect(field()).toHaveAttribute("aria-keyshortcuts", "Alt+F8");
    await user.keyboard("{Alt>}{F8}{/Alt}");
    expect(field()).toHaveAttribute("type", "text");
    expect(toggle()).toHaveAttribute("aria-pressed", "true");
    await user.keyboard("{Alt>}{F8}{/Alt}");
    expect(field()).toHaveAttribute("type", "password");
    expect(field()).toHaveValue("s3cret");
    expect(field()).toHaveFocus();
    await user.tab();
    expect(screen.getByRole("button", { name: "Go" })).toHaveFocus();
  });

  it.each([
    ["the set-up screen", { masterPassword: null }, 2],
    ["the lock screen", { masterPassword: MASTER }, 1],
  ])("is there for every password field of %s", async (_case, options, count) => {
    renderRoot(options);
    const toggles = await screen.findAllByRole("button", { name: ja.password.show });
    expect(toggles).toHaveLength(count);
    // The fields of the other mode are kept, hidden, and have theirs too.
    for (const input of document.querySelectorAll<HTMLInputElement>('input[type="password"]'))
      expect(document.querySelector(`button[aria-controls="${CSS.escape(input.id)}"]`), input.id).not.toBeNull();
  });
});

describe("a password field's Caps Lock warning", () => {
  it("appears while the lock is on, tied to the field, and goes when it is off or the field is left", () => {
    render(<Harness describedBy="hint" />);
    const steps: Array<[string, () => void, boolean]> = [
      ["a key typed with the lock on", () => fireEvent.keyDown(field(), { key: "A", modifierCapsLock: true }), true],
      ["its release", () => fireEvent.keyUp(field(), { key: "A", modifierCapsLock: true }), true],
      ["the lock switched off", () => fireEvent.keyUp(field(), { key: "CapsLock", modifierCapsLock: false }), false],
      ["the lock switched on again", () => fireEvent.keyDown(field(), { key: "b", modifierCapsLock: true }), true],
      ["the field left", () => fireEvent.blur(field()), false],
    ];
    for (const [step, act, on] of steps) {
      act();
      const shown = warning();
      expect(shown !== null, step).toBe(on);
      const describedBy = field().getAttribute("aria-describedby")!.split(" ");
      expect(describedBy, step).toEqual(on ? ["hint", shown!.id] : ["hint"]);
    }
  });
});
