import { describe, expect, it } from "vitest";
import { errorText } from "../shell/error-text";

describe("errorText", () => {
  const bare = Object.create(null) as object;
  const cases: Array<[string, unknown, string]> = [
    [
      "an error object gives its message",
      new Error("マスターパスワードが一致しません"),
      "マスターパスワードが一致しません",
    ],
    ["a text gives itself", "I/Oエラー: disk full", "I/Oエラー: disk full"],
    ["an object's text message", { message: "from message", error: "from error" }, "from message"],
    ["an object's text error when message is not text", { message: 42, error: "from error" }, "from error"],
    ["a number becomes text", 404, "404"],
    ["null becomes text", null, "null"],
    ["an object without text fields becomes text", { code: 7 }, "[object Object]"],
    ["an object without a prototype still becomes text", bare, "[object Object]"],
  ];
  it.each(cases)("%s", (_rule, failure, expected) => {
    expect(errorText(failure)).toBe(expected);
  });
});
