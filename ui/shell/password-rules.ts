/** Counted in UTF-16 code units, untrimmed: the backend alone refuses blank passwords. */
export const MIN_PASSWORD_LENGTH = 4;

export type PasswordProblem = "auth.passwordRequired" | "auth.passwordLength" | "auth.passwordMismatch";

/** The first rule a new password breaks, in the order the user is told about them. */
export function newPasswordProblem(password: string, confirmation: string): PasswordProblem | null {
  if (password.length === 0) return "auth.passwordRequired";
  if (password.length < MIN_PASSWORD_LENGTH) return "auth.passwordLength";
  if (password !== confirmation) return "auth.passwordMismatch";
  return null;
}
