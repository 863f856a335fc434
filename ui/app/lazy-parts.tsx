import { useEffect, useState, type ComponentType, type ReactNode } from "react";
import { errorText } from "../shell/error-text";
import { notifyError } from "../shell/toasts";
import type { WorkspaceProps } from "../workspace/Workspace";
import { CheckingScreen } from "./CheckingScreen";

// The first screen waits only for its own code. The workspace (most of the
// page's code) and the set-up screen (shown once, on the first run) are
// chunks of their own: the workspace's is fetched once the first screen has
// been painted, the set-up screen's when the backend says no vault exists.

interface LazyPart<P> {
  /** Fetches the part's code once; a failed fetch is tried again by the next call. */
  load: () => Promise<ComponentType<P>>;
  /** The part, or `fallback` while its code is still on its way. */
  Part: ComponentType<P>;
}

function lazyPart<P extends object>(fetch: () => Promise<ComponentType<P>>, fallback: ReactNode): LazyPart<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;

  function load(): Promise<ComponentType<P>> {
    loading ??= fetch().then(
      (component) => (loaded = component),
      (failure: unknown) => {
        loading = null;
        throw failure;
      },
    );
    return loading;
  }

  // Code fetched earlier is drawn in the part's first render: React.lazy would
  // still wait a turn for a promise settled long ago, showing the fallback.
  function Part(props: P) {
    const [component, setComponent] = useState<ComponentType<P> | null>(() => loaded);
    useEffect(() => {
      if (component) return;
      let live = true;
      load().then(
        (ready) => live && setComponent(() => ready),
        (failure: unknown) => notifyError(errorText(failure)),
      );
      return () => {
        live = false;
      };
    }, [component]);
    const Shown = component;
    return Shown ? <Shown {...props} /> : fallback;
  }

  return { load, Part };
}

const workspace = lazyPart<WorkspaceProps>(
  () => import("../workspace/Workspace").then((module) => module.WorkspaceScreen),
  <CheckingScreen />,
);
export const loadWorkspace = workspace.load;
export const LazyWorkspace = workspace.Part;

const setupScreen = lazyPart<{ onSuccess: () => void }>(
  () => import("./SetupScreen").then((module) => module.SetupScreen),
  <CheckingScreen />,
);
export const loadSetupScreen = setupScreen.load;
export const LazySetupScreen = setupScreen.Part;

/** Starts fetching the workspace's code once the screen now shown has been painted; answers a cancel. */
export function preloadWorkspace(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(() => void workspace.load().catch(() => undefined), 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
