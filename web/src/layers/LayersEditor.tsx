// The "Layers" section: adds, lists, orders, enables, removes and edits the
// layers of the edited file. Changes go to the core as the whole new list,
// in order, each built on the one before (see layer_changes.ts).

import "./LayersEditor.css";
import { useEffect, useRef, useState } from "preact/hooks";
import { useTypedText } from "../settings/typed_text";
import { invoke, pageParameter } from "../channel/channel";
import { Check, Disclosure, NumberField } from "../settings/controls";
import { LayerTiming } from "./LayerTiming";
import { LayerChanges, changedById, movedById } from "./layer_changes";
import {
  ANCHORS, LAYER_FILE_LIMIT, MAX_LAYERS, PICKER_TYPES, displayName, newAudioLayer, newImageLayer,
  newSubtitleLayer, newTextLayer, subtitleText, trimSummary, type Layer, type LayerFileRef, type PickedKind,
} from "./layer_rules";

interface LayersEditorProps {
  layers: Layer[];
  duration: number;
  /** Whether layers drawn on the picture fit this output. */
  visual: boolean;
  /** Whether sound layers fit this output. */
  audio: boolean;
  mediaKind: "video" | "image" | "audio";
  /** Whether layer times can be edited here. */
  trim?: boolean;
  scope?: string;
  disabled?: boolean;
  /** Hands the new list to the core; resolves once the screen shows it. */
  onChange: (layers: Layer[]) => Promise<unknown> | void;
  /** Moves the preview to a time on the editor's timeline. */
  onSeek?: (seconds: number) => void;
}

export function LayersEditor({
  layers, duration, visual, audio, mediaKind, trim = true, scope = "Applied to this file", disabled, onChange, onSeek,
}: LayersEditorProps) {
  const [selected, setSelected] = useState<string | null>(null);
  const [expanded, setExpanded] = useState(false);
  const [error, setError] = useState("");
  // A layer chosen from the summary has its settings scrolled into view and focused once shown.
  const revealSettings = useRef(false);
  const picker = useRef<HTMLInputElement>(null);
  const [picking, setPicking] = useState<PickedKind>("subtitles");
  const pick = (kind: PickedKind) => {
    setPicking(kind);
    if (picker.current) picker.current.accept = PICKER_TYPES[kind];
    picker.current?.click();
  };
  const full = layers.length >= MAX_LAYERS;
  const send = useRef(onChange);
  send.current = onChange;
  const changes = useRef<LayerChanges<Layer> | null>(null);
  changes.current ??= new LayerChanges<Layer>((next) => send.current(next));
  // Every edit builds on the list last handed on while that is on its way.
  const edit = (build: (current: Layer[]) => Layer[]) => void changes.current!.hand(build(changes.current!.base(layers)));

  const append = (layer: Layer) => {
    edit((current) => [...current, layer]);
    setSelected(layer.id);
    setExpanded(true);
    setError("");
  };
  const addFile = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    try {
      if (file === undefined) return;
      if (file.size > LAYER_FILE_LIMIT) throw new Error("Layer files must be smaller than 16 MB.");
      if (picking === "subtitles") {
        const text = subtitleText(new Uint8Array(await file.arrayBuffer()));
        const { cues } = await invoke<{ cues: Layer["cues"] }>("readSubtitles", { text });
        append(newSubtitleLayer(duration, file.name, cues));
      } else {
        const kept = await keepLayerFile(file);
        append(picking === "image" ? newImageLayer(duration, kept) : newAudioLayer(duration, kept));
      }
    } catch (failure) {
      setError(`Error: ${failure instanceof Error ? failure.message : String(failure)}`);
    } finally {
      input.value = "";  // the same file can be chosen again
    }
  };
  const remove = (index: number) => {
    const id = layers[index].id;
    if (id === selected) setSelected(null);
    if (layers.length === 1) setExpanded(false);
    edit((current) => current.filter((layer) => layer.id !== id));
  };

  return (
    <section class="settings-section layers" aria-label="Layers">
      <div class="layers__header">
        {layers.length > 0 ? (
          <button type="button" class="layers__toggle" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
            <span aria-hidden="true">{expanded ? "▾" : "▸"}</span> Layers
          </button>
        ) : (
          <h3 class="settings-section__heading">Layers</h3>
        )}
        <span class="layers__scope" title={scope}>
          {scope}
        </span>
        <div role="group" aria-label="Add layers" class="layers__add">
          {visual && (
            <button type="button" class="button" title="Add text layer" aria-label="Add text layer" disabled={disabled || full}
              onClick={() => append(newTextLayer(duration))}>
              T+
            </button>
          )}
          {visual && (
            <button type="button" class="button" title="Add image layer" aria-label="Add image layer" disabled={disabled || full}
              onClick={() => pick("image")}>
              ▣+
            </button>
          )}
          {audio && (
            <button type="button" class="button" title="Add audio layer" aria-label="Add audio layer" disabled={disabled || full}
              onClick={() => pick("audio")}>
              ♪+
            </button>
          )}
          {visual && mediaKind === "video" && (
            <button type="button" class="button" title="Add subtitle layer" aria-label="Add subtitle layer" disabled={disabled || full}
              onClick={() => pick("subtitles")}>
              CC+
            </button>
          )}
          <input ref={picker} type="file" accept={PICKER_TYPES[picking]} hidden aria-hidden="true" tabIndex={-1}
            onChange={(e) => void addFile(e.currentTarget as HTMLInputElement)} />
        </div>
      </div>
      {layers.length > 0 && !expanded && (
        <ul class="layers__summary" aria-label="Layer summary">
          {layers.map((layer) => (
            <li key={layer.id}>
              <button type="button" class="layers__summary-entry" title={displayName(layer)} onClick={() => { setSelected(layer.id); setExpanded(true); revealSettings.current = true; }}>
                {displayName(layer)}
                {!layer.enabled && <span class="layers__off"> Off</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
      {layers.length > 0 && expanded && (
        <ol class="layers__list">
          {layers.map((layer, index) => {
            const name = displayName(layer);
            return (
              <li key={layer.id} class="layers__row">
                <div class="layers__row-line">
                  <input type="checkbox" aria-label={`Enable ${name}`} checked={layer.enabled} disabled={disabled}
                    onChange={(e) => {
                      const enabled = (e.currentTarget as HTMLInputElement).checked;
                      edit((current) => changedById(current, layer.id, { enabled }));
                    }} />
                  <button type="button" class="layers__name" aria-pressed={layer.id === selected}
                    onClick={() => setSelected(layer.id === selected ? null : layer.id)}>
                    {name} <small>{layer.kind}</small>
                  </button>
                  <button type="button" class="layers__icon" aria-label={`Move ${name} up`} disabled={disabled || index === 0}
                    onClick={() => edit((current) => movedById(current, layer.id, -1))}>↑</button>
                  <button type="button" class="layers__icon" aria-label={`Move ${name} down`} disabled={disabled || index === layers.length - 1}
                    onClick={() => edit((current) => movedById(current, layer.id, 1))}>↓</button>
                  <button type="button" class="layers__icon" aria-label={`Remove ${name}`} disabled={disabled} onClick={() => remove(index)}>×</button>
                </div>
                {layer.id === selected && (
                  <LayerSettings layer={layer} name={name} duration={duration} disabled={disabled}
                    trim={trim && mediaKind !== "image"} reveal={revealSettings}
                    onChange={(change) => {
                      edit((current) => changedById(current, layer.id, change));
                      if (change.start !== undefined && change.start !== layer.start) onSeek?.(change.start);
                      else if (change.end !== undefined && change.end !== layer.end) onSeek?.(change.end);
                    }} />
                )}
              </li>
            );
          })}
        </ol>
      )}
      {layers.length > 0 && expanded && <p class="note">Later layers appear on top. Times follow the original source.</p>}
      <p role="alert" class="layers__error">{error}</p>
    </section>
  );
}

interface LayerSettingsProps {
  layer: Layer;
  name: string;
  duration: number;
  trim: boolean;
  reveal: { current: boolean };
  disabled?: boolean;
  onChange: (change: Partial<Layer>) => void;
}

function LayerSettings({ layer, name, duration, trim, reveal, disabled, onChange }: LayerSettingsProps) {
  const anchored = layer.anchor !== undefined;
  const padding = layer.padding ?? 5;
  const group = useRef<HTMLDivElement>(null);
  const [text, keepText, releaseText] = useTypedText(layer.text ?? "");
  useEffect(() => {
    if (!reveal.current || group.current === null) return;
    reveal.current = false;
    group.current.scrollIntoView({ block: "nearest" });
    group.current.querySelector<HTMLElement>("input, textarea, select, button")?.focus();
  });
  return (
    <div ref={group} role="group" aria-label={`Settings for ${name}`} class="layers__settings">
      {layer.kind === "text" && (
        <label class="field">
          <span class="field__label">Text</span>
          <textarea class="input field__control" rows={2} value={text} disabled={disabled}
            onInput={(e) => {
              const typed = (e.currentTarget as HTMLTextAreaElement).value;
              keepText(typed);
              onChange({ text: typed });
            }}
            onBlur={releaseText} />
        </label>
      )}
      {trim && (
        <Disclosure summary={<>Trim · {trimSummary(layer, duration)}</>} initiallyOpen>
          <LayerTiming start={layer.start} end={layer.end} duration={duration} disabled={disabled} onChange={onChange} />
        </Disclosure>
      )}
      {layer.kind === "audio" ? (
        <Disclosure summary={`${layer.mode === "replace" ? "Replace original" : "Mix with original"} · ${Math.round(Number(layer.gain ?? 0.5) * 100)}% volume · ${Number(layer.offset ?? 0)}s offset`} initiallyOpen>
          <label class="field">
            <span class="field__label">Source audio</span>
            <select class="select field__control" value={layer.mode === "replace" ? "replace" : "mix"} disabled={disabled}
              onChange={(e) => onChange({ mode: (e.currentTarget as HTMLSelectElement).value })}>
              <option value="mix">Mix with original</option>
              <option value="replace">Replace original during layer</option>
            </select>
          </label>
          <NumberField label="Volume (%)" value={Math.round(Number(layer.gain ?? 0.5) * 100)} min={0} max={200} disabled={disabled}
            onNumber={(volume) => onChange({ gain: volume / 100 })} />
          <NumberField label="Audio offset (s)" value={Number(layer.offset ?? 0)} min={0} step={0.01} disabled={disabled}
            onNumber={(offset) => onChange({ offset: Math.round(offset * 100) / 100 })} />
        </Disclosure>
      ) : (
        <>
      <Disclosure summary={anchored ? `Position · ${layer.anchor}, ${padding}% padding` : `Position · Manual · ${layer.x}%, ${layer.y}%`} initiallyOpen>
        <label class="field">
          <span class="field__label">Position mode</span>
          <select class="select field__control" aria-label="Layer position mode" value={anchored ? "align" : "manual"} disabled={disabled}
            onChange={(e) => onChange((e.currentTarget as HTMLSelectElement).value === "align"
              ? { anchor: "bottom-center", padding } : { anchor: undefined, padding })}>
            <option value="align">Align within frame</option>
            <option value="manual">Manual coordinates</option>
          </select>
        </label>
        {anchored ? (
          <>
            <div role="group" aria-label="Layer position" class="layers__grid">
              {ANCHORS.map(({ anchor, symbol }) => (
                <button key={anchor} type="button" class="layers__cell" aria-label={`Position ${anchor.replace("-", " ")}`}
                  aria-pressed={layer.anchor === anchor} disabled={disabled} onClick={() => onChange({ anchor })}>
                  {symbol}
                </button>
              ))}
            </div>
            <NumberField label="Safe padding (%)" name="Layer safe padding" value={padding} min={0} max={25} step={1}
              disabled={disabled} onNumber={(value) => onChange({ padding: value })} />
            <p class="note">Content aligns inside this inset and shrinks to fit if needed.</p>
          </>
        ) : (
          <>
            <NumberField label="Horizontal (%)" value={layer.x ?? 50} min={0} max={100} disabled={disabled} onNumber={(x) => onChange({ x })} />
            <NumberField label="Vertical (%)" value={layer.y ?? 90} min={0} max={100} disabled={disabled} onNumber={(y) => onChange({ y })} />
          </>
        )}
      </Disclosure>
      <Disclosure summary={`Appearance · ${layer.kind === "image" ? `${layer.width}% width` : `${layer.color}, ${layer.size}% text`} · ${Math.round((layer.opacity ?? 1) * 100)}% opacity · shadow ${layer.shadow ? "on" : "off"}`} initiallyOpen>
        <label class="field">
          <span class="field__label">Opacity (%)</span>
          <input type="range" class="field__control" min={0} max={100} value={Math.round((layer.opacity ?? 1) * 100)} disabled={disabled}
            onInput={(e) => onChange({ opacity: (e.currentTarget as HTMLInputElement).valueAsNumber / 100 })} />
        </label>
        {layer.kind === "image" ? (
          <NumberField label="Width (%)" value={Number(layer.width ?? 25)} min={1} max={100} disabled={disabled} onNumber={(width) => onChange({ width })} />
        ) : (
          <>
            <NumberField label="Text size (% height)" value={layer.size ?? 6} min={1} max={30} disabled={disabled} onNumber={(size) => onChange({ size })} />
            <label class="field">
              <span class="field__label">Text color</span>
              <input type="color" class="field__control" value={layer.color ?? "#ffffff"} disabled={disabled}
                onInput={(e) => onChange({ color: (e.currentTarget as HTMLInputElement).value })} />
            </label>
            <Check label="Shadow" checked={layer.shadow === true} disabled={disabled} onChange={(shadow) => onChange({ shadow })} />
          </>
        )}
        {layer.kind === "subtitles" && <p class="note">{layer.cues?.length ?? 0} plain-text cues · permanently burned into output</p>}
        {layer.kind === "text" && (
          <Check label="Black outline" checked={layer.outline === true} disabled={disabled} onChange={(outline) => onChange({ outline })} />
        )}
      </Disclosure>
        </>
      )}
    </div>
  );
}

/** Hands a picture or sound to the core, which keeps it for the page's layers. */
async function keepLayerFile(file: File): Promise<LayerFileRef> {
  const response = await fetch(`/upload-layer?name=${encodeURIComponent(file.name)}${await pageParameter()}`, {
    method: "POST",
    headers: { "Content-Type": "application/octet-stream" },
    credentials: "same-origin",
    body: file,
  });
  if (!response.ok) throw new Error((await response.text()).trim() || `The upload failed (status ${response.status}).`);
  return ((await response.json()) as { file: LayerFileRef }).file;
}
