import { afterEach, describe, expect, it, vi } from "vitest";
import { DomEventBackend, setBackend } from "../shell/bridge";
import { copySecretText } from "../shell/clipboard";
import { FakeBackend } from "../shell/fake-backend";
import { DomPeer, type Answer } from "./native-peer";

/** Answers every sealed request with `answer` and records what was asked. */
function answeringRelay(answer: Answer) {
  const peer = new DomPeer(new EventTarget());
  peer.respond = () => answer;
  setBackend(new DomEventBackend(peer.target));
  return () => peer.requests.map(({ id, cmd, args }) => ({ id, cmd, args }));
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
    expect(requests()).toEqual([{ id: expect.any(Number), cmd: "clipboard_copy_secret", args: { text: "s3cret" } }]);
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
