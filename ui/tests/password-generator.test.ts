import { describe, expect, it } from "vitest";
import {
  CHARACTER_CLASSES,
  clampLength,
  CLASS_ORDER,
  generatePassword,
  MAX_GENERATED_LENGTH,
  MIN_GENERATED_LENGTH,
  randomBelow,
  type CharacterClass,
  type RandomSource,
} from "../shell/password-generator";

/** A source that hands out the given words in turn and records how many it gave. */
function scripted(words: number[]) {
  let given = 0;
  const source: RandomSource = (target) => {
    for (let i = 0; i < target.length; i++) {
      if (given >= words.length) throw new Error("the script ran out of words");
      target[i] = words[given++]!;
    }
    return target;
  };
  return { source, given: () => given };
}

/** A small seeded generator (xorshift32), so the statistical checks are repeatable. */
function seeded(seed: number): RandomSource {
  let state = seed >>> 0 || 1;
  return (target) => {
    for (let i = 0; i < target.length; i++) {
      state ^= state << 13;
      state >>>= 0;
      state ^= state >>> 17;
      state ^= state << 5;
      state >>>= 0;
      target[i] = state;
    }
    return target;
  };
}

const TOP = 2 ** 32 - 1;

describe("randomBelow", () => {
  it.each([
    // [bound, words drawn, result, words used]
    ["a word below the limit is used as it is", 10, [7], 7, 1],
    ["a large word is reduced modulo the bound", 10, [4_294_967_289], 9, 1],
    ["the words of the incomplete last stretch are drawn again", 10, [TOP, 4_294_967_290, 23], 3, 3],
    ["a bound of one needs one draw and gives zero", 1, [TOP], 0, 1],
    ["a power of two never rejects", 16, [TOP], 15, 1],
    ["a bound of 26 rejects the top 22 words", 26, [4_294_967_274, 43], 17, 2],
    ["a bound of 26 keeps the word just below them", 26, [4_294_967_273], 25, 1],
  ])("%s", (_case, bound, words, result, used) => {
    const { source, given } = scripted(words);
    expect(randomBelow(bound, source)).toBe(result);
    expect(given()).toBe(used);
  });

  it.each([0, -1, 1.5, 2 ** 32 + 1, Number.NaN])("refuses the bound %s", (bound) => {
    expect(() => randomBelow(bound, seeded(1))).toThrow(RangeError);
  });

  it("uses crypto.getRandomValues when given no source", () => {
    for (let i = 0; i < 50; i++) expect(randomBelow(3)).toBeOneOf([0, 1, 2]);
  });
});

describe("clampLength", () => {
  it.each([
    [20, 20],
    [3, MIN_GENERATED_LENGTH],
    [1000, MAX_GENERATED_LENGTH],
    [12.6, 13],
    [Number.NaN, 20],
  ])("%s becomes %s", (asked, used) => expect(clampLength(asked)).toBe(used));
});

const classOf = (char: string) => CLASS_ORDER.find((name) => CHARACTER_CLASSES[name].includes(char));

describe("generatePassword", () => {
  it.each<[string, CharacterClass[], number]>([
    ["all four classes", ["lower", "upper", "digits", "symbols"], 20],
    ["digits only", ["digits"], 8],
    ["letters, shortest", ["lower", "upper"], MIN_GENERATED_LENGTH],
    ["symbols and digits, longest", ["symbols", "digits"], MAX_GENERATED_LENGTH],
    ["a length below the minimum is raised", ["lower", "upper", "digits", "symbols"], 2],
  ])("%s: the length holds, only chosen classes appear, each at least once", (_case, classes, length) => {
    const source = seeded(length * 31 + classes.length);
    for (let draw = 0; draw < 200; draw++) {
      const password = generatePassword({ length, classes }, source);
      expect(password).toHaveLength(clampLength(length));
      const seen = new Set([...password].map(classOf));
      expect([...seen].sort()).toEqual([...classes].sort());
    }
  });

  it("refuses when no class is chosen", () => {
    expect(() => generatePassword({ length: 20, classes: [] }, seeded(3))).toThrow(RangeError);
  });

  it("follows its source: the same words give the same password, other words another", () => {
    const options = { length: 16, classes: CLASS_ORDER };
    expect(generatePassword(options, seeded(7))).toBe(generatePassword(options, seeded(7)));
    expect(generatePassword(options, seeded(7))).not.toBe(generatePassword(options, seeded(8)));
  });

  it("spreads characters evenly over the set and over the positions", () => {
    const source = seeded(2024);
    const set = CHARACTER_CLASSES.digits + CHARACTER_CLASSES.lower;
    const counts = new Map<string, number>();
    const firstIsDigit = { yes: 0, all: 0 };
    const draws = 4000;
    const length = 16;
    for (let i = 0; i < draws; i++) {
      const password = generatePassword({ length, classes: ["digits", "lower"] }, source);
      for (const char of password) counts.set(char, (counts.get(char) ?? 0) + 1);
      firstIsDigit.all++;
      if (/\d/.test(password[0]!)) firstIsDigit.yes++;
    }
    // Past the one guaranteed character of each class, draws are uniform over all 36; a digit's
    // expected share is then (1 + 14 * 10/36) / 16 of the characters.
    const expectedDigit = (draws * (1 + (length - 2) * (10 / 36))) / 10;
    const expectedLetter = (draws * (1 + (length - 2) * (26 / 36))) / 26;
    for (const char of set) {
      const expected = /\d/.test(char) ? expectedDigit : expectedLetter;
      expect(counts.get(char) ?? 0, char).toBeGreaterThan(expected * 0.85);
      expect(counts.get(char) ?? 0, char).toBeLessThan(expected * 1.15);
    }
    // The shuffle leaves the guaranteed characters nowhere in particular: the first place holds a
    // digit as often as any place does.
    const digitShare = (expectedDigit * 10) / (draws * length);
    expect(firstIsDigit.yes / firstIsDigit.all).toBeGreaterThan(digitShare - 0.05);
    expect(firstIsDigit.yes / firstIsDigit.all).toBeLessThan(digitShare + 0.05);
  });
});
