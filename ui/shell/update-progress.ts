import type { DownloadEvent } from "./update-client";

export type UpdatePhase = "idle" | "downloading" | "installing" | "restarting" | "error";

export interface UpdateState {
  phase: UpdatePhase;
  /** Whole percent, 0 to 100. */
  progress: number;
  error: string | null;
  received: number;
  /** Announced download size; 0 when none was announced. */
  total: number;
}

export const IDLE_UPDATE: UpdateState = { phase: "idle", progress: 0, error: null, received: 0, total: 0 };

/** A fresh attempt, whether the first or a retry. */
export const START_DOWNLOAD: UpdateState = { ...IDLE_UPDATE, phase: "downloading" };

export function isBusy(phase: UpdatePhase): boolean {
  return phase === "downloading" || phase === "installing" || phase === "restarting";
}

export function percentOf(received: number, total: number): number {
  return Math.min(100, Math.round((received * 100) / total));
}

export function applyDownloadEvent(state: UpdateState, event: DownloadEvent): UpdateState {
  switch (event.kind) {
    case "started":
      return { ...state, total: event.contentLength ?? 0 };
    case "progress": {
      const received = state.received + event.chunkLength;
      // Without an announced size there is nothing to measure against.
      const progress = state.total > 0 ? percentOf(received, state.total) : state.progress;
      return { ...state, received, progress };
    }
    case "finished":
      return { ...state, progress: 100, phase: "installing" };
  }
}

/** The text shown for a failed download, install or restart. */
export function failureMessage(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
