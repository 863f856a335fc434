// What the export hands to the web view.

export const BACKUP_MEDIA_TYPE = "application/json";

/** "tessera_backup_" and the UTC date, so the name does not depend on the machine's time zone. */
export function backupFileName(now: Date = new Date()): string {
  return `tessera_backup_${now.toISOString().slice(0, 10)}.tessera`;
}

/** Hands a text to the web view as a file download; the web view decides where it goes. */
export function downloadText(text: string, fileName: string, mediaType: string = BACKUP_MEDIA_TYPE): void {
  const url = URL.createObjectURL(new Blob([text], { type: mediaType }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download has taken hold of the blob by now; the link is not needed any longer.
    URL.revokeObjectURL(url);
  }
}
