import "./Preview.css";
import type { SizeItem } from "./size_rules";
import { sizeComparisonText } from "./size_rules";

interface SizeComparisonProps {
  items: readonly SizeItem[];
  batch: boolean;
  exact?: boolean;
  scope?: string;
  /** The estimate's preview failed: no estimate is on its way. */
  failed?: boolean;
  /**
   * A sentence after the change line: how the File Editor's estimate was made.
   * Empty while the estimate is on its way: the line is kept, blank, so that
   * what is below does not move up under the pointer and back.
   */
  method?: string;
}

/** Original size → output size, and the change between them. Nothing without items. */
export function SizeComparison({ items, batch, exact, scope, failed, method }: SizeComparisonProps) {
  if (items.length === 0) return null;
  const text = sizeComparisonText(items, { batch, exact, scope, failed });
  return (
    <section class="size-comparison" aria-label="Size comparison">
      <p class="size-comparison__scope" title={text.scope}>
        {text.scope}
      </p>
      <div class="size-comparison__row">
        <div class="size-comparison__side">
          <span class="size-comparison__label">Original</span>
          <strong class="size-comparison__value">{text.original}</strong>
        </div>
        <span class="size-comparison__arrow" role="img" aria-label="to">
          →
        </span>
        <div class="size-comparison__side">
          <span class="size-comparison__label">{text.outputLabel}</span>
          <strong class="size-comparison__value">{text.output}</strong>
        </div>
      </div>
      {text.change !== null && <p class="size-comparison__change">{text.change}</p>}
      {method !== undefined && (
        <p class="size-comparison__method" aria-hidden={method === "" ? "true" : undefined}>
          {method === "" ? "\u00a0" : method}
        </p>
      )}
    </section>
  );
}
