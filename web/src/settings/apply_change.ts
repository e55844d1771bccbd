/** Applies a partial settings change to every item in scope. */
export type ApplyChange = (change: Record<string, unknown>) => void;
