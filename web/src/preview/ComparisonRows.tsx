import type { ComponentChildren } from "preact";
import type { Item } from "../state/snapshot";
import { comparisonRowsText, type CellPart, type ComparisonRow } from "./comparison_rules";
import { joinedRowsText, type JoinedShare } from "./joined_rows";

interface ComparisonRowsProps {
  item: Item;
  /** The source side is headed by the file's name instead of "Original". */
  showNames: boolean;
  /** The output filename button, when the output can be renamed here. */
  filename?: ComponentChildren;
  /** The image duration button of a still shown as video. */
  durationControl?: ComponentChildren;
  /** The item feeds a joined output: its rows show its part of that output. */
  joined?: JoinedShare;
}

/** The output side; each part stays on one line, and only a very narrow row breaks between parts. */
function OutputCell({ parts, extra }: { parts: CellPart[]; extra?: ComponentChildren }) {
  return (
    <span class="comparison-rows__output">
      {parts.map((part, index) =>
        part.text.trim() === "·" ? (
          part.text
        ) : (
          <span
            key={index}
            class={part.changed !== undefined ? "comparison-rows__part comparison-rows__changed" : "comparison-rows__part"}
            title={part.changed}
          >
            {part.text}
          </span>
        ),
      )}
      {extra}
    </span>
  );
}

function Row({ row, extra, arrow = true }: { row: ComparisonRow; extra?: ComponentChildren; arrow?: boolean }) {
  return (
    <div class="comparison-rows__row">
      <span class="comparison-rows__source">{row.source}</span>
      <span class="comparison-rows__arrow" aria-hidden="true">
        {arrow ? "→" : ""}
      </span>
      <OutputCell parts={row.output} extra={extra} />
    </div>
  );
}

/** The item's source beside its output: type and size, picture and time, and sound. */
export function ComparisonRows({ item, showNames, filename, durationControl, joined }: ComparisonRowsProps) {
  const text = joined !== undefined ? joinedRowsText(item, joined) : comparisonRowsText(item);
  return (
    <div class="comparison-rows" role="group" aria-label={`Original to output details for ${item.name}`}>
      <div class="comparison-rows__row comparison-rows__head">
        <span class="comparison-rows__source">
          {showNames ? (
            <strong class="comparison-rows__name" title={item.name}>
              {item.name}
            </strong>
          ) : (
            "Original"
          )}
        </span>
        <span class="comparison-rows__arrow" aria-hidden="true">
          {/* A row that feeds a joined output has no name of its own to point to. */}
          {showNames && joined !== undefined ? "" : "→"}
        </span>
        <span class="comparison-rows__output">
          {!showNames && "Output"}
          {joined === undefined &&
            (filename ??
              (showNames ? (
                <strong class="comparison-rows__name" title={item.outputName}>
                  {item.outputName}
                </strong>
              ) : null))}
        </span>
      </div>
      <Row row={text.typeAndSize} />
      <Row row={text.pictureAndTime} extra={text.durationButton ? <> · {durationControl}</> : undefined} />
      {text.audio !== null && <Row row={text.audio} arrow={text.audio.source !== "" && text.audio.output.length > 0} />}
    </div>
  );
}
