// The one stored value the view reads: the default filename pattern. No screen writes it.

export const DEFAULT_PATTERN_KEY = "corvelo.default-filename-pattern";

/** The stored pattern, or null when it is absent or the storage cannot be read. */
export function readStoredPattern(storage: () => Pick<Storage, "getItem"> | null): string | null {
  try {
    return storage()?.getItem(DEFAULT_PATTERN_KEY) ?? null;
  } catch {
    return null;
  }
}
