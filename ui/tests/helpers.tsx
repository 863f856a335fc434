import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { afterEach, expect, vi } from "vitest";
import en from "../i18n/en.json";
import ja from "../i18n/ja.json";
import { setBackend } from "../shell/bridge";
import { FakeBackend, type FakeBackendOptions } from "../shell/fake-backend";
import { Root } from "../app/Root";

afterEach(() => {
  toast.dismiss();
});

export { en, ja };

export const MASTER = "correct horse";

export interface RenderOptions extends FakeBackendOptions {
  /** Advance fake timers from user-event, for tests that run on fake timers. */
  fakeTimers?: boolean;
}

export function installFake(options: FakeBackendOptions = {}): FakeBackend {
  const backend = new FakeBackend(options);
  setBackend(backend);
  return backend;
}

export function renderRoot(options: RenderOptions = {}) {
  const { fakeTimers, ...backendOptions } = options;
  const backend = installFake(backendOptions);
  const user = userEvent.setup(fakeTimers ? { advanceTimers: vi.advanceTimersByTime } : { delay: null });
  const view = render(<Root />);
  return { backend, user, ...view };
}

/** The toasts on screen, as their kind and text. */
export function shownToasts(): Array<{ kind: string | null; text: string }> {
  return Array.from(document.querySelectorAll("[data-sonner-toast]")).map((node) => ({
    kind: node.getAttribute("data-type"),
    text: node.querySelector("[data-title]")?.textContent ?? "",
  }));
}

export async function expectToast(kind: "success" | "error", text: string): Promise<void> {
  await vi.waitFor(() => expect(shownToasts()).toContainEqual({ kind, text }));
}

/** The action button of the notice with this text, when several notices are up. */
export function toastAction(text: string, action: string): HTMLElement {
  const notice = Array.from(document.querySelectorAll<HTMLElement>("[data-sonner-toast]")).find(
    (node) => node.querySelector("[data-title]")?.textContent === text,
  );
  if (!notice) throw new Error(`no notice "${text}"`);
  return within(notice).getByRole("button", { name: action });
}

/** Opens the lock screen's vault with the master password and waits for the workspace. */
export async function unlock(user: ReturnType<typeof userEvent.setup>, password = MASTER): Promise<void> {
  const field = await screen.findByPlaceholderText(ja.auth.passwordPlaceholder);
  await user.type(field, password);
  await user.click(screen.getByRole("button", { name: ja.auth.unlockButton }));
  // Looked for in the header bar alone: naming every button of a long table takes seconds.
  const header = await screen.findByRole("banner");
  await within(header).findByRole("button", { name: ja.common.lock });
}
