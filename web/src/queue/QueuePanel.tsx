import "./QueuePanel.css";
import { useEffect, useRef, useState } from "preact/hooks";
import { ChevronIcon, MoreIcon, PencilIcon, PlusIcon, SpeakerIcon } from "../icons/icons";
import { isImageClip } from "../editor/editor_rules";
import { ImageDurationButton } from "../editor/ImageDuration";
import { OutputNameButton } from "../naming/OutputNameButton";
import type { Item, Snapshot } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { collapsedDetail, queueCountText, statusLine } from "../workspace/rules";
import { ComparisonRows } from "../preview/ComparisonRows";
import { joinedShareOf } from "../preview/joined_rows";
import { dragTarget, edgeScroll, type RowExtent } from "./drag_rule";
import { useRowMotion } from "./useRowMotion";

interface QueuePanelProps {
  s: Snapshot;
  /** The item whose row menu is open, if any. */
  menuItemId: string | null;
  onMenuButton: (item: Item, button: HTMLButtonElement) => void;
  /** Opens the add panel; the uploads of a browser also count as busy. */
  addDisabled: boolean;
  onRename: (item: Item) => void;
  /** Opens the image duration dialog of an image clip. */
  onEditDuration: (item: Item) => void;
  /** A row was moved by the arrow keys on its grip; `after` is the snapshot that shows it. */
  onMovedByKey: (id: string, after: Snapshot) => void;
}

/** The rows or the summary, whichever the disclosure shows. */
const QUEUE_LIST_ID = "queue-files";

/** The queue of the batch: its heading, and its rows or their one-line summary. */
export function QueuePanel(props: QueuePanelProps) {
  const { s, addDisabled } = props;
  const expanded = s.queueExpanded;
  return (
    <section class="queue panel" aria-labelledby="queue-heading">
      <div class="queue__head">
        <h2 class="queue__heading" id="queue-heading">
          <button
            type="button"
            class="queue__toggle"
            aria-expanded={expanded ? "true" : "false"}
            aria-controls={s.items.length > 0 ? QUEUE_LIST_ID : undefined}
            onClick={() => void intents.setQueueExpanded(!expanded)}
          >
            <span class={expanded ? "disclosure-chevron disclosure-chevron--open" : "disclosure-chevron"}>
              <ChevronIcon />
            </span>
            {queueCountText(s.items)}
          </button>
        </h2>
        <button
          type="button"
          class="icon-button"
          aria-label="Add files"
          title="Add files"
          data-add-files
          disabled={addDisabled}
          onClick={() => void intents.openAddPanel()}
        >
          <PlusIcon />
        </button>
      </div>
      {expanded && s.joinSelected && s.items.length > 0 && (
        <p class="queue__hint">Files play in queue order. Drag to reorder.</p>
      )}
      {s.items.length === 0 ? (
        <p class="queue__empty">No files in this batch yet. Use the + button to add some.</p>
      ) : expanded ? (
        <QueueRows {...props} />
      ) : (
        <ul class="queue__summary" id={QUEUE_LIST_ID} aria-label="Files in this batch">
          {s.items.map((item) => (
            <li key={item.id} class={item.enabled ? "queue__line" : "queue__line queue__line--disabled"}>
              <span class="queue__line-name">{item.name}</span>
              <span class="queue__line-detail">{collapsedDetail(item)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

interface Drag {
  id: string;
  pointerId: number;
  /** Holds the pointer capture: the list stays put while rows move inside it. */
  holder: HTMLElement;
  ghost: HTMLElement;
  offsetY: number;
  offsetX: number;
  /** A move sent to the core and not yet shown. */
  moving: boolean;
}

function QueueRows({ s, menuItemId, onMenuButton, onRename, onEditDuration, onMovedByKey }: Omit<QueuePanelProps, "addDisabled">) {
  const listRef = useRef<HTMLOListElement>(null);
  const drag = useRef<Drag | null>(null);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const busy = s.busy;
  // While the batch makes one joined or combined file, each row shows its part of it.
  const joinedRecord = s.joined?.record !== null && s.joined?.record !== undefined;
  const order = s.items.map((item) => item.id).join("\n");
  useRowMotion(listRef, order);

  const endDrag = () => {
    const current = drag.current;
    if (current === null) return;
    drag.current = null;
    current.ghost.remove();
    if (current.holder.hasPointerCapture(current.pointerId)) current.holder.releasePointerCapture(current.pointerId);
    setDraggedId(null);
  };

  useEffect(() => {
    window.addEventListener("blur", endDrag);
    return () => {
      window.removeEventListener("blur", endDrag);
      endDrag();
    };
  }, []);

  // A drag cannot outlive its item or a busy workspace.
  useEffect(() => {
    if (drag.current !== null && (busy || !s.items.some((item) => item.id === drag.current!.id))) endDrag();
  }, [busy, order]);

  const rowExtents = (): RowExtent[] => {
    const list = listRef.current;
    if (list === null) return [];
    const top = list.getBoundingClientRect().top;
    return Array.from(list.querySelectorAll<HTMLElement>(":scope > [data-id]")).map((row) => ({
      id: row.dataset.id!,
      top: top + row.offsetTop,
      bottom: top + row.offsetTop + row.offsetHeight,
    }));
  };

  const startDrag = (item: Item, event: PointerEvent) => {
    if (event.button !== 0 || busy) return;
    const grip = event.currentTarget as HTMLElement;
    const row = grip.closest<HTMLElement>("[data-id]");
    const holder = listRef.current;
    if (row === null || holder === null) return;
    event.preventDefault();
    endDrag();
    const box = row.getBoundingClientRect();
    const ghost = row.cloneNode(true) as HTMLElement;
    ghost.removeAttribute("data-id");
    ghost.classList.add("queue-row--ghost");
    ghost.setAttribute("aria-hidden", "true");
    ghost.inert = true;
    Object.assign(ghost.style, { left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px` });
    document.body.append(ghost);
    drag.current = {
      id: item.id,
      pointerId: event.pointerId,
      holder,
      ghost,
      offsetY: event.clientY - box.top,
      offsetX: event.clientX - box.left,
      moving: false,
    };
    holder.setPointerCapture(event.pointerId);
    grip.focus();
    setDraggedId(item.id);
  };

  const moveDrag = (event: PointerEvent) => {
    const current = drag.current;
    if (current === null || event.pointerId !== current.pointerId) return;
    current.ghost.style.left = `${event.clientX - current.offsetX}px`;
    current.ghost.style.top = `${event.clientY - current.offsetY}px`;
    const scroll = edgeScroll(event.clientY, window.innerHeight);
    if (scroll !== 0) window.scrollBy(0, scroll);
    if (current.moving) return;
    const target = dragTarget(rowExtents(), current.id, event.clientY);
    if (target === null) return;
    current.moving = true;
    void intents.moveItem(current.id, target).finally(() => {
      current.moving = false;
    });
  };

  const finishDrag = (event: PointerEvent) => {
    if (drag.current !== null && event.pointerId === drag.current.pointerId) endDrag();
  };

  const moveByKey = async (item: Item, event: KeyboardEvent) => {
    if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
    event.preventDefault();
    if (busy) return;
    const index = s.items.findIndex((other) => other.id === item.id);
    const target = s.items[event.key === "ArrowUp" ? index - 1 : index + 1];
    if (target === undefined) return;
    const grip = event.currentTarget as HTMLElement;
    const after = await intents.moveItem(item.id, target.id);
    // Reordering moves the row's element, which can drop the focus.
    if (document.activeElement !== grip || !grip.isConnected) {
      listRef.current?.querySelector<HTMLElement>(`[data-id="${CSS.escape(item.id)}"] .queue-row__grip`)?.focus();
    }
    // A move the core ignored (the workspace became busy) is not reported.
    if (after !== null && after.items.findIndex((other) => other.id === item.id) !== index) onMovedByKey(item.id, after);
  };

  const onRowDoubleClick = (item: Item, event: MouseEvent) => {
    if ((event.target as Element).closest("button, a, input, select, textarea") !== null) return;
    if (drag.current !== null || draggedId !== null) return;
    void intents.editItem(item.id);
  };

  return (
    <ol
      class="queue__rows"
      id={QUEUE_LIST_ID}
      ref={listRef}
      onPointerMove={moveDrag}
      onPointerUp={finishDrag}
      onPointerCancel={finishDrag}
      onLostPointerCapture={finishDrag}
    >
      {s.items.map((item) => {
        const status = statusLine(item);
        const classes = ["queue-row"];
        if (!item.enabled) classes.push("queue-row--disabled");
        if (item.id === draggedId) classes.push("queue-row--dragged");
        return (
          <li key={item.id} data-id={item.id} class={classes.join(" ")} onDblClick={(e) => onRowDoubleClick(item, e)}>
            <button
              type="button"
              class="queue-row__grip"
              title="Drag to reorder · arrow keys to move"
              aria-label={`Reorder ${item.name}`}
              disabled={busy}
              onPointerDown={(e) => startDrag(item, e)}
              onKeyDown={(e) => void moveByKey(item, e)}
            >
              ⠿
            </button>
            <div class="queue-row__thumb">
              {item.thumbnail !== undefined ? (
                <img src={item.thumbnail} alt={`Preview of ${item.name}`} draggable={false} />
              ) : (
                <SpeakerIcon />
              )}
            </div>
            <div class="queue-row__text">
              <ComparisonRows
                item={item}
                showNames={true}
                joined={joinedRecord && item.enabled ? joinedShareOf(item.id, s.joined!) : undefined}
                filename={s.joinSelected ? <></> : <OutputNameButton item={item} disabled={busy} onRename={onRename} />}
                durationControl={
                  isImageClip(item) ? (
                    <ImageDurationButton item={item} defaultSeconds={s.sequence.seconds} disabled={busy} onOpen={onEditDuration} />
                  ) : undefined
                }
              />
              {status !== null && (
                <p class={status.error ? "queue-row__status queue-row__status--error" : "queue-row__status"}>
                  {status.text}
                </p>
              )}
            </div>
            <div class="queue-row__actions">
              <button
                type="button"
                class="icon-button"
                aria-label="Edit"
                title={`Edit ${item.name}`}
                data-edit-for={item.id}
                disabled={s.exporting}
                onClick={() => void intents.editItem(item.id)}
              >
                <PencilIcon />
              </button>
              <button
                type="button"
                class="icon-button"
                data-menu-for={item.id}
                title="File actions"
                aria-label={`Actions for ${item.name}`}
                aria-haspopup="menu"
                aria-expanded={menuItemId === item.id ? "true" : "false"}
                disabled={busy}
                onClick={(e) => onMenuButton(item, e.currentTarget as HTMLButtonElement)}
              >
                <MoreIcon />
              </button>
            </div>
          </li>
        );
      })}
    </ol>
  );
}
