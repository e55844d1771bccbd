import "./Composer.css";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { ComposerState } from "../state/snapshot";
import { intents } from "../state/workspace_client";
import { PROMPT_LIMIT, fieldKeyAction, keyHint, sendTooltip } from "./composer_rules";

function useCoarsePointer(): boolean {
  const query = typeof window === "undefined" ? null : window.matchMedia("(pointer: coarse)");
  const [coarse, setCoarse] = useState(query?.matches ?? false);
  useEffect(() => {
    if (query === null) return;
    const onChange = () => setCoarse(query.matches);
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  return coarse;
}

/** "Ask Corvelo AI": the assistant's request field, its outcome and its history. */
export function Composer({ c }: { c: ComposerState }) {
  const coarse = useCoarsePointer();
  // The text being typed stays here; the core keeps a copy as the unsent request.
  const [text, setText] = useState(c.prompt);
  const [revised, setRevised] = useState(c.editingText);
  const field = useRef<HTMLTextAreaElement>(null);
  const entries = useRef<(HTMLElement | null)[]>([]);
  const revising = c.editingIndex !== null;
  const locked = c.busy || c.disabled;

  useEffect(() => setText(c.prompt), [c.context]);
  // A request put in from elsewhere (a sample workflow) shows at once; while
  // the user types here, the field keeps its own newer text.
  useEffect(() => {
    if (c.prompt === "" || document.activeElement !== field.current) setText(c.prompt);
  }, [c.prompt]);
  useEffect(() => setRevised(c.editingText), [c.editingIndex]);
  useLayoutEffect(() => {
    if (c.focus.seq === 0) return;
    const target = c.focus.entry === null ? field.current : entries.current[c.focus.entry];
    target?.focus();
  }, [c.focus.seq]);

  const type = (value: string, inRevision: boolean) => {
    const clipped = Array.from(value).slice(0, PROMPT_LIMIT).join("");
    (inRevision ? setRevised : setText)(clipped);
    void intents.composerType(clipped);
  };
  const send = (inRevision: boolean) => {
    if (locked) return;
    void intents.composerRun(inRevision ? revised : text);
  };
  const onKeyDown = (inRevision: boolean) => (event: KeyboardEvent) => {
    const action = fieldKeyAction(event, coarse, revising);
    if (action === "none") return;
    event.preventDefault();
    if (action === "run") send(inRevision);
    if (action === "cancel-edit") void intents.composerCancelEdit();
  };

  const fieldId = `composer-field-${c.context}`;
  const heading = c.showToggle ? (
    <button
      type="button"
      class="composer__toggle"
      aria-expanded={c.collapsed ? "false" : "true"}
      disabled={revising}
      onClick={() => void intents.composerSetCollapsed(!c.collapsed)}
    >
      Ask Corvelo AI
    </button>
  ) : (
    <h2 class="composer__heading">Ask Corvelo AI</h2>
  );

  const revisionField = (
    <div class="composer__revision">
      <textarea
        class="composer__input"
        rows={1}
        aria-label="Edit Ask Corvelo request"
        maxLength={PROMPT_LIMIT}
        value={revised}
        disabled={locked}
        onInput={(event) => type((event.target as HTMLTextAreaElement).value, true)}
        onKeyDown={onKeyDown(true)}
      />
      <div class="composer__row">
        <button type="button" class="button button--primary" disabled={locked} onClick={() => send(true)} title={sendTooltip(coarse)}>
          Run request
        </button>
        <button type="button" class="button button--quiet" disabled={locked} onClick={() => void intents.composerCancelEdit()}>
          Cancel edit
        </button>
        <button type="button" class="button button--quiet" disabled={locked} onClick={() => void intents.composerDeleteEntry()}>
          Delete request
        </button>
      </div>
    </div>
  );

  const history = c.history.length > 0 && (
    <ol class="composer__history" aria-label="Requests">
      {c.history.map((entry, index) => (
        <li key={index}>
          {c.editingIndex === index ? (
            revisionField
          ) : (
            <button
              type="button"
              class="composer__entry"
              title="Edit request"
              disabled={locked}
              ref={(element) => {
                entries.current[index] = element;
              }}
              onClick={() => void intents.composerEditEntry(index)}
            >
              {entry.summary}
            </button>
          )}
        </li>
      ))}
    </ol>
  );

  if (c.collapsed) {
    return (
      <section class="composer composer--collapsed panel" aria-label="Ask Corvelo AI">
        {heading}
        {c.summary !== "" && <p class="composer__summary">{c.summary}</p>}
        {history}
      </section>
    );
  }

  const confirmation = c.confirmation;
  return (
    <section class="composer panel" aria-label="Ask Corvelo AI" aria-busy={c.busy ? "true" : "false"}>
      {heading}
      {history}
      <label class="composer__label" for={fieldId}>
        {revising ? "Edit Ask Corvelo request" : c.fieldLabel}
      </label>
      <div class="composer__field">
        <textarea
          id={fieldId}
          ref={field}
          class="composer__input"
          rows={2}
          maxLength={PROMPT_LIMIT}
          placeholder={c.placeholder}
          value={text}
          disabled={locked || revising}
          onInput={(event) => type((event.target as HTMLTextAreaElement).value, false)}
          onKeyDown={onKeyDown(false)}
        />
        <button
          type="button"
          class="button button--primary composer__send"
          aria-label="Run request"
          title={sendTooltip(coarse)}
          disabled={locked || revising || text.trim() === ""}
          onClick={() => send(false)}
        >
          ↑
        </button>
      </div>
      <div class="composer__hints">
        <p class="composer__hint">{keyHint(coarse)}</p>
        <p class="composer__hint">{c.privacyHint}</p>
        {c.skippedNote !== "" && <p class="composer__hint">{c.skippedNote}</p>}
      </div>
      {c.status !== "" && (
        <p class="composer__status" role="status">
          {c.status}
        </p>
      )}
      {c.showStop && (
        <button type="button" class="button button--quiet" disabled={c.stopRequested} onClick={() => void intents.composerStopEdits()}>
          Stop remaining edits
        </button>
      )}
      {c.message !== "" && <p class="composer__message">{c.message}</p>}
      {c.applied !== null && <List list={c.applied} kind="applied" />}
      {c.problems !== null && <List list={c.problems} kind="problems" />}
      {confirmation !== null && (
        <div class="composer__confirm" role="group" aria-label="Confirm generative edit">
          <h3>Send for a generative edit?</h3>
          <p>{confirmation.reason}</p>
          <p class="composer__sources">{confirmation.sources}</p>
          <p class="composer__confirm-status">{confirmation.status}</p>
          <div class="composer__row">
            <button type="button" class="button button--quiet" onClick={() => void intents.composerCancelConfirmation()}>
              Cancel
            </button>
            <button type="button" class="button button--primary" disabled={!confirmation.canConfirm} onClick={() => void intents.composerConfirmEdit()}>
              Upload and edit
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

function List({ list, kind }: { list: { heading: string; lines: string[] }; kind: string }) {
  return (
    <div class={`composer__list composer__list--${kind}`}>
      <h3>{list.heading}</h3>
      <ul>
        {list.lines.map((line, index) => (
          <li key={index}>{line}</li>
        ))}
      </ul>
    </div>
  );
}
