// Random passwords from the Web Crypto source. Every draw goes through
// rejection sampling, so no character is likelier than another of its set.

export const CHARACTER_CLASSES = {
  lower: "abcdefghijklmnopqrstuvwxyz",
  upper: "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
  digits: "0123456789",
  // Printable ASCII punctuation that sites accept most widely; no space, quotes or backslash.
  symbols: "!#$%&()*+,-./:;<=>?@[]^_{|}~",
} as const;

export type CharacterClass = keyof typeof CHARACTER_CLASSES;

export const CLASS_ORDER: readonly CharacterClass[] = ["lower", "upper", "digits", "symbols"];

export const MIN_GENERATED_LENGTH = 8;
export const MAX_GENERATED_LENGTH = 128;

export interface GeneratorOptions {
  length: number;
  classes: readonly CharacterClass[];
}

export const DEFAULT_GENERATOR_OPTIONS: GeneratorOptions = { length: 20, classes: CLASS_ORDER };

/** Fills the array with uniformly random 32-bit words, as crypto.getRandomValues does. */
export type RandomSource = (words: Uint32Array) => Uint32Array;

const cryptoSource: RandomSource = (words) => crypto.getRandomValues(words);

const WORD_RANGE = 2 ** 32;

/**
 * A uniform integer in [0, bound). Words at or above the largest multiple of `bound` are drawn
 * again: taking them modulo `bound` would favour the small results.
 */
export function randomBelow(bound: number, random: RandomSource = cryptoSource): number {
  if (!Number.isInteger(bound) || bound < 1 || bound > WORD_RANGE) throw new RangeError(`bad bound ${bound}`);
  const limit = WORD_RANGE - (WORD_RANGE % bound);
  const word = new Uint32Array(1);
  for (;;) {
    random(word);
    if (word[0]! < limit) return word[0]! % bound;
  }
}

/** The length the generator will use: a whole number within its bounds. */
export function clampLength(length: number): number {
  if (!Number.isFinite(length)) return DEFAULT_GENERATOR_OPTIONS.length;
  return Math.min(MAX_GENERATED_LENGTH, Math.max(MIN_GENERATED_LENGTH, Math.round(length)));
}

/**
 * A password of `length` characters drawn from the chosen classes, each of them present at least
 * once: one character of every class, the rest from all of them, then shuffled so the guaranteed
 * ones sit anywhere.
 */
export function generatePassword(options: GeneratorOptions, random: RandomSource = cryptoSource): string {
  const classes = CLASS_ORDER.filter((name) => options.classes.includes(name));
  if (classes.length === 0) throw new RangeError("no character class chosen");
  const length = clampLength(options.length);
  const pick = (set: string) => set[randomBelow(set.length, random)]!;
  const all = classes.map((name) => CHARACTER_CLASSES[name]).join("");
  const chars = classes.map((name) => pick(CHARACTER_CLASSES[name]));
  while (chars.length < length) chars.push(pick(all));
  // Fisher–Yates, with the same unbiased draws.
  for (let i = chars.length - 1; i > 0; i--) {
    const j = randomBelow(i + 1, random);
    [chars[i], chars[j]] = [chars[j]!, chars[i]!];
  }
  return chars.join("");
}
