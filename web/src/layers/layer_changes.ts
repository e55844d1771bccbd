// Layer edits go to the core as whole lists, and the screen shows the list of
// the last snapshot. An edit made before the core's answer to the one before
// it has arrived (a size typed, then a position clicked) must build on the
// list already handed on, not on the older one still shown, or the first
// edit is lost. The lists reach the core in the order they are handed on:
// intents are sent in turn.

/** The parts of a layer this needs: edits find their layer by id. */
export interface Identified {
  id: string;
}

export class LayerChanges<L extends Identified> {
  private pending: { list: L[] } | null = null;

  /**
   * `send` hands a list to the core, after every list handed to it before,
   * and resolves once the screen shows its effect.
   */
  constructor(private readonly send: (layers: L[]) => Promise<unknown> | void) {}

  /** The list an edit builds on: the last one handed on while it is still on its way, else the shown one. */
  base(shown: L[]): L[] {
    return this.pending?.list ?? shown;
  }

  /** Hands `next` on; edits build on it until the screen shows it. */
  hand(next: L[]): Promise<unknown> {
    const entry = { list: next };
    this.pending = entry;
    const shown = () => {
      if (this.pending === entry) this.pending = null;
    };
    const sent = Promise.resolve(this.send(next));
    sent.then(shown, shown);
    return sent;
  }
}

/** `layers` with the layer of `id` changed; the same list when there is none. */
export function changedById<L extends Identified>(layers: L[], id: string, change: Partial<L>): L[] {
  return layers.map((layer) => (layer.id === id ? { ...layer, ...change } : layer));
}

/** `layers` with the layer of `id` moved one place up (-1) or down (1). */
export function movedById<L extends Identified>(layers: L[], id: string, delta: -1 | 1): L[] {
  const index = layers.findIndex((layer) => layer.id === id);
  const other = index + delta;
  if (index < 0 || other < 0 || other >= layers.length) return layers;
  const copy = layers.slice();
  [copy[index], copy[other]] = [copy[other], copy[index]];
  return copy;
}
