import "./MessageLine.css";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";

/** A short report for assistive technology only; a new `key` reads it out again even when the text repeats. */
export interface Announcement {
  text: string;
  key: number;
}

/** Whether the element lies wholly inside the window. */
function inView(element: HTMLElement): boolean {
  const box = element.getBoundingClientRect();
  return box.top >= 0 && box.bottom <= window.innerHeight;
}

/**
 * The workspace's status region: reports of additions, runs and saves. Beside
 * the message it carries, unseen, what the screen tells assistive technology
 * about a move the user made (a row moved, the view changed). A new message
 * that is out of view once the workspace settles (the save panel docked far
 * below) is scrolled to, once; a long one scrolls inside its box, which the
 * keyboard can then reach.
 */
export function MessageLine({ text, busy, announcement }: { text: string; busy: boolean; announcement?: Announcement | null }) {
  const line = useRef<HTMLDivElement>(null);
  const [overflows, setOverflows] = useState(false);
  const unseen = useRef(false);
  const measure = () => {
    const element = line.current;
    if (element !== null) setOverflows(element.scrollHeight > element.clientHeight + 1);
  };
  useLayoutEffect(() => {
    unseen.current = text !== "";
    measure();
  }, [text]);
  // Floating, the line has less room than in its place; its box changes size then.
  useEffect(() => {
    const element = line.current;
    if (element === null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  // While files are still coming in, the save panel and the line above it do not float yet.
  useLayoutEffect(() => {
    const element = line.current;
    if (!unseen.current || busy || element === null) return;
    unseen.current = false;
    if (!inView(element)) element.scrollIntoView({ block: "nearest" });
  }, [text, busy]);

  return (
    <div
      ref={line}
      class={text !== "" ? "message-line message-line--shown" : "message-line"}
      role="status"
      aria-live="polite"
      tabIndex={overflows ? 0 : undefined}
    >
      {text}
      {announcement != null && (
        <span key={announcement.key} class="visually-hidden">
          {text !== "" ? ` ${announcement.text}` : announcement.text}
        </span>
      )}
    </div>
  );
}
