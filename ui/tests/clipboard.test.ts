import { afterEach, describe, expect, it, vi } from "vitest";
import { DomEventBackend, REQUEST_EVENT, RESPONSE_EVENT, setBackend } from "../shell/bridge";
import { copySecretText } from "../shell/clipboard";
import { FakeBackend } from "../shell/fake-backend";

/** Answers every relayed request with `answer` and records what was asked. */
function answeringRelay(answer: { ok: unknown } | { err: string }) {
  const target = new EventTarget();
  const requests: unknown[] = [];
  target.addEventListener(REQUEST_EVENT, (event) => {
    const request = JSON.parse((event as CustomEvent<string>).detail) as { id: number };
    requests.push(request);
    queueMicrotask(() =>
      target.dispatchEvent(new CustomEvent(RESPONSE_EVENT, { detail: JSON.stringify({ id: request.id, ...answer }) })),
    );
  });
  setBackend(new DomEventBackend(target));
  return requests;
}

/** The page's own clipboard, which jsdom does not have. */
function pageClipboard() {
  const writeText = vi.fn<(text: string) => Promise<void>>().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  return writeText;
}

describe("copying a secret text", () => {
  afterEach(() => {
    setBackend(new FakeBackend());
    Reflect.deleteProperty(navigator, "clipboard");
  });

  it("hands the text to the desktop shell, not to the page's clipboard, in the desktop program", async () => {
    const requests = answeringRelay({ ok: null });
    const write = pageClipboard();
    await copySecretText("s3cret");
    expect(requests).toEqual([{ id: expect.any(Number), cmd: "clipboard_copy_secret", args: { text: "s3cret" } }]);
    expect(write).not.toHaveBeenCalled();
  });

  it("fails with the shell's text when the shell cannot take the clipboard", async () => {
    answeringRelay({ err: "the clipboard could not be taken" });
    await expect(copySecretText("s3cret")).rejects.toThrow("the clipboard could not be taken");
  });

  it("uses the page's clipboard with any other backend", async () => {
    setBackend(new FakeBackend());
    const write = pageClipboard();
    await copySecretText("s3cret");
    expect(write).toHaveBeenCalledWith("s3cret");
  });
});
