// Holds the newest workspace snapshot and tells the screen when it changes.
// Snapshots can arrive out of order (the first `getState` answer may lose the
// race against an event), so an older version never replaces a newer one.

import type { Snapshot } from "./snapshot";

export interface SnapshotStore {
  current(): Snapshot | null;
  /** Takes a snapshot unless a newer one was already taken; true when it was taken. */
  offer(snapshot: Snapshot): boolean;
  subscribe(listener: (snapshot: Snapshot) => void): () => void;
  /** Resolves once a snapshot of at least `version` has been taken. */
  whenVersion(version: number): Promise<Snapshot>;
}

export function createStore(): SnapshotStore {
  let latest: Snapshot | null = null;
  const listeners = new Set<(snapshot: Snapshot) => void>();
  let waiters: { version: number; resolve: (snapshot: Snapshot) => void }[] = [];

  return {
    current: () => latest,
    offer(snapshot) {
      if (latest !== null && snapshot.version < latest.version) return false;
      latest = snapshot;
      for (const listener of [...listeners]) listener(snapshot);
      const due = waiters.filter((w) => w.version <= snapshot.version);
      waiters = waiters.filter((w) => w.version > snapshot.version);
      for (const w of due) w.resolve(snapshot);
      return true;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    whenVersion(version) {
      if (latest !== null && latest.version >= version) return Promise.resolve(latest);
      return new Promise((resolve) => waiters.push({ version, resolve }));
    },
  };
}
