import { useState } from "preact/hooks";

/**
 * What a text or number field shows: while it has the focus, the text as
 * typed, so that the answer to an earlier keystroke arriving meanwhile does
 * not put older text back; otherwise `held`, the value the workspace keeps.
 * `keep` holds typed text, `release` goes back to `held` (on blur).
 */
export function useTypedText(held: string): [shown: string, keep: (text: string) => void, release: () => void] {
  const [typed, setTyped] = useState<string | null>(null);
  return [typed ?? held, setTyped, () => setTyped(null)];
}
