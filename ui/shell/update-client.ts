// The page's side of self-updating: the update client that the backend
// configures is reached through the same bridge as the commands.
import { invoke, onBridgeEvent } from "./bridge";

/** A newer version on offer, held by the update client until released. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  notes: string;
  date: string | null;
  rawJson: unknown;
}

export type DownloadEvent =
  { kind: "started"; contentLength: number | null } | { kind: "progress"; chunkLength: number } | { kind: "finished" };

const DOWNLOAD_EVENT = "update-download";

/** Null when no newer version is offered. */
export const checkForUpdate = () => invoke<UpdateHandle | null>("update_check");

/**
 * Downloads and installs the offered version, reporting download events in
 * order; settles once the installer step has returned.
 */
export async function downloadAndInstall(handle: UpdateHandle, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const stop = onBridgeEvent((message) => {
    if (message.event === DOWNLOAD_EVENT && message.rid === handle.rid) {
      onEvent(message.data as DownloadEvent);
    }
  });
  try {
    await invoke<null>("update_download_and_install", { rid: handle.rid });
  } finally {
    stop();
  }
}

export async function releaseUpdate(handle: UpdateHandle): Promise<void> {
  await invoke<null>("update_release", { rid: handle.rid });
}

/** Restarts the program; the call never answers when it works. */
export async function relaunchApp(): Promise<void> {
  await invoke<null>("relaunch_app");
}
