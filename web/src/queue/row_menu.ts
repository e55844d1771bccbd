// The entries of a queue row's menu, from the item and the busy flags.

import type { Item } from "../state/snapshot";

export type RowAction = "edit" | "toggle" | "delete";

export interface RowMenuEntry {
  label: string;
  action: RowAction;
  disabled: boolean;
  destructive: boolean;
}

export function rowMenuEntries(item: Item, busy: boolean): RowMenuEntry[] {
  return [
    { label: "Edit file", action: "edit", disabled: false, destructive: false },
    { label: item.enabled ? "Disable file" : "Enable file", action: "toggle", disabled: busy, destructive: false },
    { label: "Delete from queue", action: "delete", disabled: false, destructive: true },
  ];
}
