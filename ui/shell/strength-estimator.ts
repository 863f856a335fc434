// The estimator with its dictionaries: large, so only the forms that set a new
// password load it, through password-strength.ts's dynamic import.
import { ZxcvbnFactory } from "@zxcvbn-ts/core";
import { adjacencyGraphs, dictionary } from "@zxcvbn-ts/language-common";

const estimator = new ZxcvbnFactory({ dictionary, graphs: adjacencyGraphs, useLevenshteinDistance: true });

/** From 0 (guessed at once) to 4 (out of reach of a guessing attack). */
export function scorePassword(password: string): 0 | 1 | 2 | 3 | 4 {
  return estimator.check(password).score;
}
