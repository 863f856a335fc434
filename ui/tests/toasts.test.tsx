import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyError, notifySuccess, Toasts } from "../shell/toasts";
import { shownToasts } from "./helpers";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

const visible = () =>
  Array.from(document.querySelectorAll("[data-sonner-toast]"))
    .filter((node) => node.getAttribute("data-visible") === "true")
    .map((node) => node.querySelector("[data-title]")?.textContent);

async function elapse(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
}

describe("toasts", () => {
  it("sit at the top right with the light look in both themes", async () => {
    document.documentElement.classList.add("dark");
    render(<Toasts />);
    act(() => notifySuccess("saved"));
    await elapse(0);
    const toaster = document.querySelector("[data-sonner-toaster]");
    expect(toaster).toHaveAttribute("data-y-position", "top");
    expect(toaster).toHaveAttribute("data-x-position", "right");
    expect(toaster).toHaveAttribute("data-sonner-theme", "light");
    // Rich colours: success in green, error in red.
    expect(document.querySelector("[data-sonner-toast]")).toHaveAttribute("data-rich-colors", "true");
    document.documentElement.classList.remove("dark");
  });

  it("mark success and error by kind", async () => {
    render(<Toasts />);
    act(() => {
      notifySuccess("done");
      notifyError("failed");
    });
    await elapse(0);
    expect(shownToasts()).toEqual(
      expect.arrayContaining([
        { kind: "success", text: "done" },
        { kind: "error", text: "failed" },
      ]),
    );
  });

  it("disappear after four seconds", async () => {
    render(<Toasts />);
    act(() => notifyError("short-lived"));
    await elapse(3_900);
    expect(visible()).toContain("short-lived");
    await elapse(1_000);
    expect(visible()).not.toContain("short-lived");
  });

  it("show at most three at once, the newest first", async () => {
    render(<Toasts />);
    act(() => {
      for (const text of ["one", "two", "three", "four"]) notifyError(text);
    });
    await elapse(0);
    expect(visible()).toEqual(["four", "three", "two"]);
  });
});
