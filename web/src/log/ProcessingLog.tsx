import "./ProcessingLog.css";
import { useLayoutEffect, useRef } from "preact/hooks";
import { ChevronIcon } from "../icons/icons";
import type { ActivityEntry } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { logSummary } from "../workspace/rules";
import { isNearBottom, placeStyle } from "./log_scroll";

const LOG_PANEL_ID = "processing-log-panel";

/** Where each piece of work happened: a collapsible list of the log's entries. */
export function ProcessingLog({ entries, open }: { entries: ActivityEntry[]; open: boolean }) {
  const list = useRef<HTMLOListElement>(null);
  // Whether the reader was at the bottom before the newest change; kept up to date by scrolling.
  const following = useRef(true);
  const newest = entries.length > 0 ? entries[entries.length - 1]!.id : 0;

  useLayoutEffect(() => {
    const element = list.current;
    if (element === null) return;
    element.scrollTop = element.scrollHeight;
    following.current = true;
  }, [open]);

  useLayoutEffect(() => {
    const element = list.current;
    if (element !== null && following.current) element.scrollTop = element.scrollHeight;
  }, [newest, entries.length]);

  const onScroll = () => {
    const element = list.current;
    if (element !== null) following.current = isNearBottom(element.scrollTop, element.clientHeight, element.scrollHeight);
  };

  return (
    <section class="log" aria-label="Processing log">
      <button
        type="button"
        class="log__summary"
        aria-expanded={open ? "true" : "false"}
        aria-controls={LOG_PANEL_ID}
        onClick={() => void intents.setLogOpen(!open)}
      >
        <span class={open ? "disclosure-chevron disclosure-chevron--open" : "disclosure-chevron"}>
          <ChevronIcon />
        </span>
        {logSummary(entries.length)}
      </button>
      {/* The panel stays in the page while closed, so the disclosure always names it. */}
      <div id={LOG_PANEL_ID} hidden={!open}>
        {open &&
          (entries.length === 0 ? (
            <p class="log__empty">Run a request to see where it goes, what comes back, and any reported token usage.</p>
          ) : (
            <ol class="log__entries" ref={list} onScroll={onScroll}>
              {entries.map((entry) => (
                <li key={entry.id} class="log__entry">
                  <span class={`log__place log__place--${placeStyle(entry.place)}`}>{entry.place}</span>
                  <time class="log__time">{entry.time}</time>
                  <span class="log__detail">{entry.detail}</span>
                </li>
              ))}
            </ol>
          ))}
      </div>
    </section>
  );
}
