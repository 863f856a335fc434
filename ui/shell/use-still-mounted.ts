import { useCallback, useEffect, useRef } from "react";

/**
 * Whether the component is still on screen, for a call that answers after
 * its form may have closed: a form opened afresh since then is not the one
 * the answer belongs to.
 */
export function useStillMounted(): () => boolean {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return useCallback(() => mounted.current, []);
}
