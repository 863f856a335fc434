export type StrengthScore = 0 | 1 | 2 | 3 | 4;

export const STRENGTH_LABEL = [
  "password.strengthVeryWeak",
  "password.strengthWeak",
  "password.strengthFair",
  "password.strengthStrong",
  "password.strengthVeryStrong",
] as const satisfies Record<StrengthScore, string>;

let loading: Promise<typeof import("./strength-estimator")> | null = null;

/** The estimate for a password; the estimator is fetched on the first call and kept. */
export async function estimateStrength(password: string): Promise<StrengthScore> {
  loading ??= import("./strength-estimator");
  try {
    return (await loading).scorePassword(password);
  } catch (failure) {
    // A failed fetch may work the next time the password changes.
    loading = null;
    throw failure;
  }
}
