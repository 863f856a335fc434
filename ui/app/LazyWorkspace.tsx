import { useEffect, useState } from "react";
import { errorText } from "../shell/error-text";
import { notifyError } from "../shell/toasts";
import type { WorkspaceProps } from "../workspace/Workspace";
import { CheckingScreen } from "./CheckingScreen";

// The workspace is most of the page's code. The first screen (lock or set-up)
// waits only for its own; the workspace's is a chunk of its own, fetched once
// that screen has been painted.
type WorkspaceModule = typeof import("../workspace/Workspace");
let loaded: WorkspaceModule | null = null;
let loading: Promise<WorkspaceModule> | null = null;

export function loadWorkspace(): Promise<WorkspaceModule> {
  loading ??= import("../workspace/Workspace").then(
    (module) => (loaded = module),
    (failure: unknown) => {
      // A later call tries again.
      loading = null;
      throw failure;
    },
  );
  return loading;
}

/** Starts fetching the workspace's code once the screen now shown has been painted; answers a cancel. */
export function preloadWorkspace(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(() => void loadWorkspace().catch(() => undefined), 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * The workspace, or the loading text while its code is still on its way. Once
 * the code is here (fetched while the lock screen showed) an unlock draws the
 * workspace in its own render: React.lazy would still wait a turn for a
 * promise settled long ago, and show the loading text meanwhile.
 */
export function LazyWorkspace(props: WorkspaceProps) {
  const [module, setModule] = useState(loaded);
  useEffect(() => {
    if (module) return;
    let live = true;
    loadWorkspace().then(
      (ready) => live && setModule(ready),
      (failure: unknown) => notifyError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [module]);
  return module ? <module.WorkspaceScreen {...props} /> : <CheckingScreen />;
}
