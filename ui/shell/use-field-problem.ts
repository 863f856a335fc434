import { useCallback, useState } from "react";
import { notifyError } from "./toasts";

/**
 * The refusal of a form's last attempt, kept beside the field it is about while the error notice
 * says it too. Whatever the user changes next may mend it, so it goes with the first change.
 */
export function useFieldProblem<Field extends string>() {
  const [problem, setProblem] = useState<{ field: Field; text: string } | null>(null);
  const problemOf = (field: Field) => (problem?.field === field ? problem.text : null);
  const refuse = useCallback((field: Field, text: string) => {
    setProblem({ field, text });
    notifyError(text);
  }, []);
  const edited =
    <Value>(set: (value: Value) => void) =>
    (value: Value) => {
      setProblem(null);
      set(value);
    };
  return { problemOf, refuse, edited };
}
