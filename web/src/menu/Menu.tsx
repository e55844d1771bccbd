import "./Menu.css";
import { useLayoutEffect, useRef } from "preact/hooks";
import { firstUsable, lastUsable, placeMenu, stepUsable } from "./menu_logic";

export interface MenuEntry {
  label: string;
  run: () => void;
  disabled?: boolean;
  destructive?: boolean;
}

interface MenuProps {
  /** Anchor point in window pixels. */
  x: number;
  y: number;
  entries: MenuEntry[];
  /** The button that opened the menu; the menu hangs left of it and gives the focus back to it. */
  trigger?: HTMLElement | null;
  onClose: () => void;
}

/**
 * A small floating menu. It takes the focus, moves through its usable entries
 * with the arrow keys, Home and End, and closes on Escape, Tab, a press
 * outside, a resize or the window losing the focus.
 */
export function Menu({ x, y, entries, trigger, onClose }: MenuProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const restoreTo = useRef<HTMLElement | null>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  const disabled = entries.map((entry) => entry.disabled === true);
  const buttons = () => Array.from(listRef.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? []);

  /** Closes, handing the focus back when it was inside the menu. */
  const close = () => {
    const list = listRef.current;
    if (list !== null && list.contains(document.activeElement)) {
      const target = trigger ?? restoreTo.current;
      target?.focus();
    }
    onCloseRef.current();
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  // Placed before it is painted; re-placed when its anchor or size changes.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (list === null) return;
    const box = list.getBoundingClientRect();
    const { left, top } = placeMenu({
      x,
      y,
      hasTrigger: trigger != null,
      width: box.width,
      height: box.height,
      viewportWidth: document.documentElement.clientWidth,
      viewportHeight: window.innerHeight,
    });
    list.style.left = `${left}px`;
    list.style.top = `${top}px`;
    list.style.visibility = "visible";
  }, [x, y, trigger, entries.length]);

  // Opening is the moment to take the focus and to start watching for the closing events.
  useLayoutEffect(() => {
    const active = document.activeElement;
    restoreTo.current = active instanceof HTMLElement ? active : null;
    const first = firstUsable(disabled);
    if (first !== -1) buttons()[first]?.focus();

    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target === null) return;
      if (listRef.current?.contains(target) || trigger?.contains(target)) return;
      closeRef.current();
    };
    const onGone = () => closeRef.current();
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("resize", onGone);
    window.addEventListener("blur", onGone);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("resize", onGone);
      window.removeEventListener("blur", onGone);
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    const all = buttons();
    const current = all.indexOf(document.activeElement as HTMLButtonElement);
    let next = -1;
    switch (event.key) {
      case "ArrowDown":
        next = stepUsable(disabled, current, 1);
        break;
      case "ArrowUp":
        next = stepUsable(disabled, current === -1 ? all.length : current, -1);
        break;
      case "Home":
        next = firstUsable(disabled);
        break;
      case "End":
        next = lastUsable(disabled);
        break;
      case "Escape":
      case "Tab":
        event.preventDefault();
        event.stopPropagation();
        close();
        return;
      default:
        return;
    }
    event.preventDefault();
    if (next !== -1) all[next]?.focus();
  };

  const choose = (entry: MenuEntry) => {
    if (entry.disabled) return;
    close();
    entry.run();
  };

  return (
    <div ref={listRef} class="menu" role="menu" aria-label="Corvelo actions" style={{ visibility: "hidden" }} onKeyDown={onKeyDown}>
      {entries.map((entry) => (
        <button
          key={entry.label}
          type="button"
          role="menuitem"
          class={entry.destructive ? "menu__entry menu__entry--destructive" : "menu__entry"}
          disabled={entry.disabled}
          aria-disabled={entry.disabled ? "true" : undefined}
          tabIndex={-1}
          onClick={() => choose(entry)}
        >
          {entry.label}
        </button>
      ))}
    </div>
  );
}
