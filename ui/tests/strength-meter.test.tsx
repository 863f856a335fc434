import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { changeLanguage } from "../i18n/language";
import { estimateStrength } from "../shell/password-strength";
import { StrengthMeter } from "../shell/StrengthMeter";
import { en, ja, MASTER, renderRoot, unlock } from "./helpers";

describe("estimateStrength", { timeout: 20_000 }, () => {
  it.each([
    ["a common word", "password", 0],
    ["a short sequence", "abcd", 0],
    ["a keyboard row", "qwertyuiop", 0],
    ["a long random password", "Tz8#qLm2!vR4pWx-9kfQ", 4],
  ])("%s scores %i", async (_case, password, score) => {
    expect(await estimateStrength(password)).toBe(score);
  });

  it("ranks a longer random password above a shorter one of the same kind", async () => {
    expect(await estimateStrength("k9#Tq")).toBeLessThan(await estimateStrength("k9#Tq!vR4pWx-zL2"));
  });
});

async function setupField() {
  const view = renderRoot({ masterPassword: null });
  const dialog = await screen.findByRole("dialog", { name: ja.auth.setupTitle });
  return { ...view, dialog, field: within(dialog).getByLabelText(ja.auth.passwordLabel) };
}

const strengthText = (i18n: typeof ja, level: string) => i18n.password.strength.replace("{{level}}", level);

describe("the strength meter", () => {
  it.each([
    ["ja", ja, "password", ja.password.strengthVeryWeak],
    ["ja", ja, "Tz8#qLm2!vR4pWx-9kfQ", ja.password.strengthVeryStrong],
    ["en", en, "password", en.password.strengthVeryWeak],
    ["en", en, "Tz8#qLm2!vR4pWx-9kfQ", en.password.strengthVeryStrong],
  ])("in %s reads the level of %s in a status", async (language, i18n, password, level) => {
    await changeLanguage(language);
    render(<StrengthMeter id="meter" password={password} />);
    const status = screen.getByRole("status");
    // A status is polite by its role; nothing makes it assertive.
    expect(status).not.toHaveAttribute("aria-live", "assertive");
    await expect.poll(() => status.textContent).toBe(strengthText(i18n, level));
  });

  it("says nothing while the password is empty, and drops the estimate when it is emptied", async () => {
    const view = render(<StrengthMeter id="meter" password="password" />);
    await expect.poll(() => screen.getByRole("status").textContent).not.toBe("");
    view.rerender(<StrengthMeter id="meter" password="" />);
    expect(screen.getByRole("status")).toHaveTextContent("");
  });
});

describe("the strength meter under a new master password", { timeout: 20_000 }, () => {
  it("is tied to the set-up screen's password field while it holds text", async () => {
    const { user, dialog, field } = await setupField();
    await user.type(field, "password");
    await expect.poll(() => dialog.textContent).toContain(strengthText(ja, ja.password.strengthVeryWeak));
    expect(field).toHaveAccessibleDescription(strengthText(ja, ja.password.strengthVeryWeak));
    await user.clear(field);
    expect(field).not.toHaveAttribute("aria-describedby");
  });

  it("never blocks a password the rules allow: a very weak one is still set", async () => {
    const { user, dialog, field, backend } = await setupField();
    await user.type(field, "abcd");
    await user.type(within(dialog).getByLabelText(ja.auth.confirmPasswordLabel), "abcd");
    await expect.poll(() => dialog.textContent).toContain(strengthText(ja, ja.password.strengthVeryWeak));
    await user.click(within(dialog).getByRole("button", { name: ja.auth.setPasswordButton }));
    await expect.poll(() => backend.callsOf("set_master_password").length).toBe(1);
  });

  it("shows under the new password of the change-password dialog, not under the current one", async () => {
    const { user } = renderRoot({ masterPassword: MASTER });
    await unlock(user);
    await user.click(screen.getByRole("button", { name: ja.common.settings }));
    await user.click(await screen.findByRole("button", { name: ja.settings.changePassword }));
    const dialog = await screen.findByRole("dialog", { name: ja.settings.changePassword });
    await user.type(within(dialog).getByLabelText(ja.settings.currentPassword), "password");
    expect(dialog.textContent).not.toContain(strengthText(ja, ja.password.strengthVeryWeak));
    await user.type(within(dialog).getByLabelText(ja.settings.newPassword), "password");
    await expect.poll(() => dialog.textContent).toContain(strengthText(ja, ja.password.strengthVeryWeak));
    expect(within(dialog).getByLabelText(ja.settings.newPassword)).toHaveAccessibleDescription(
      strengthText(ja, ja.password.strengthVeryWeak),
    );
  });
});
