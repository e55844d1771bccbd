// The one operation the media preview offers its owner: stop playback and make
// the playhead the item's position. Exports call it first, so a single frame
// is taken where the user stopped watching.

type Committer = () => Promise<void>;

let committer: Committer | null = null;

/** The shown media preview registers itself; the returned function unregisters. */
export function provideCommitPreviewPosition(commit: Committer): () => void {
  committer = commit;
  return () => {
    if (committer === commit) committer = null;
  };
}

export function commitPreviewPosition(): Promise<void> {
  return committer === null ? Promise.resolve() : committer();
}
