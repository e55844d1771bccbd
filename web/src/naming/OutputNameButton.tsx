import "./Naming.css";
import { PencilIcon } from "../icons/icons";
import type { Item } from "../state/snapshot";

/** The planned output name with a pencil; opens "Edit output filename" for its item. */
export function OutputNameButton({ item, disabled, onRename }: { item: Item; disabled: boolean; onRename: (item: Item) => void }) {
  return (
    <button
      type="button"
      class="output-name"
      title={item.outputName}
      aria-label={`Rename output for ${item.name}`}
      aria-haspopup="dialog"
      disabled={disabled}
      onClick={() => onRename(item)}
    >
      <span class="output-name__text">{item.outputName}</span>
      <PencilIcon />
    </button>
  );
}
