import { useEffect, useState } from "preact/hooks";
import type { Snapshot } from "./snapshot";
import { connectWorkspace, store } from "./workspace_client";

/** The newest workspace snapshot, or null until the first one arrives. */
export function useSnapshot(): Snapshot | null {
  const [snapshot, setSnapshot] = useState<Snapshot | null>(store.current());
  useEffect(() => {
    const unsubscribe = store.subscribe(setSnapshot);
    connectWorkspace();
    setSnapshot(store.current());
    return unsubscribe;
  }, []);
  return snapshot;
}
