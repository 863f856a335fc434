import { screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ja, MASTER, renderRoot, unlock } from "./helpers";

// Records whether anything loaded the estimator's module, while still providing it.
const loaded = vi.hoisted(() => ({ estimator: false }));
vi.mock("../shell/strength-estimator", async (original) => {
  loaded.estimator = true;
  return await original();
});

describe("loading the strength estimator", () => {
  it("the lock screen and the workspace never load it; the change-password dialog does", async () => {
    const { user } = renderRoot({ masterPassword: MASTER });
    await screen.findByRole("heading", { name: ja.auth.lockScreenTitle });
    await unlock(user);
    expect(loaded.estimator).toBe(false);

    await user.click(screen.getByRole("button", { name: ja.common.settings }));
    await user.click(await screen.findByRole("button", { name: ja.settings.changePassword }));
    await user.type(await screen.findByLabelText(ja.settings.newPassword), "x");
    await expect.poll(() => loaded.estimator).toBe(true);
  });
});
