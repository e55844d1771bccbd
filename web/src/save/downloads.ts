// Starts the downloads the core offers, each once, with a temporary link.

import type { PendingDownload } from "../state/snapshot";
import { downloadsToStart } from "./save_rules";

const started = new Set<number>();

export function startOfferedDownloads(offered: readonly PendingDownload[]): void {
  for (const download of downloadsToStart(offered, started)) {
    started.add(download.id);
    const link = document.createElement("a");
    link.href = download.url;
    link.download = download.name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
  }
}
