import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Item, Snapshot } from "../state/snapshot";
import { savePlacement } from "./save_rules";
import { SavePanel } from "./SavePanel";

/** Room kept between a focused control and the floating dock (its distance from the window's edge and a little air). */
const FLOAT_GAP = 24;

interface SaveDockProps {
  s: Snapshot;
  inScope: Item[];
  uploading: boolean;
  noticed: boolean;
  onNoticed: () => void;
  /** The editors are on screen, so the save panel is too. */
  withPanel: boolean;
  /** The workspace's message line, which rides above the save panel. */
  message: ComponentChildren;
}

/**
 * The message line and the save panel in their place below the editors,
 * followed by an invisible anchor. While the panel floats, both stick to the
 * window's bottom edge as long as their place is out of view below; the place
 * stays reserved in the page, so nothing ends up hidden under them once the
 * page is scrolled to the end. The message line stays mounted in every view,
 * so the status region it carries is never replaced.
 */
export function SaveDock({ s, inScope, uploading, noticed, onNoticed, withPanel, message }: SaveDockProps) {
  const placement = withPanel ? savePlacement(s, uploading) : { floats: false, toggle: null };
  const anchor = useRef<HTMLSpanElement>(null);
  const [placeBelowView, setPlaceBelowView] = useState(false);

  useEffect(() => {
    const element = anchor.current;
    if (element === null || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry === undefined) return;
      const viewBottom = entry.rootBounds?.bottom ?? window.innerHeight;
      setPlaceBelowView(!entry.isIntersecting && entry.boundingClientRect.top >= viewBottom);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // While the dock floats, the page keeps its height clear at the bottom when
  // it scrolls a focused control into view, so the control never lands under it.
  const dock = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = dock.current;
    const root = document.documentElement;
    if (!placement.floats || element === null || typeof ResizeObserver === "undefined") return;
    const keepClear = () => {
      root.style.scrollPaddingBottom = `${Math.ceil(element.getBoundingClientRect().height) + FLOAT_GAP}px`;
    };
    const observer = new ResizeObserver(keepClear);
    observer.observe(element);
    keepClear();
    return () => {
      observer.disconnect();
      root.style.removeProperty("scroll-padding-bottom");
    };
  }, [placement.floats]);

  const classes = ["save-dock"];
  if (placement.floats) classes.push("save-dock--floats");
  if (placement.floats && placeBelowView) classes.push("save-dock--floating");

  return (
    <>
      <div class={classes.join(" ")} ref={dock}>
        {message}
        {withPanel && (
          <SavePanel
            s={s}
            inScope={inScope}
            uploading={uploading}
            noticed={noticed}
            onNoticed={onNoticed}
            dockToggle={placement.toggle}
          />
        )}
      </div>
      <span class="save-dock__anchor" ref={anchor} aria-hidden="true" />
    </>
  );
}
