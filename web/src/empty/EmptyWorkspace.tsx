import "./EmptyWorkspace.css";
import { useState } from "preact/hooks";
import { ChevronIcon, FilmIcon, GridIcon, ImageIcon, LayersIcon, PlusIcon, SparkIcon, WaveIcon } from "../icons/icons";
import { chooseFiles } from "../intake/intake";
import { intents } from "../state/workspace_client";
import { type ScenarioSummary, visibleScenarios } from "./scenarios";

/** What the workspace shows before any media has been added. */
export function EmptyWorkspace({ adding, busy }: { adding: boolean; busy: boolean }) {
  return (
    <div class="empty">
      <section class="empty__hero" aria-labelledby="empty-heading">
        <p class="empty__eyebrow">YOUR MEDIA, MADE READY</p>
        <h1 class="empty__heading" id="empty-heading" tabIndex={-1} data-view-heading>
          A quick change.
          <br />
          A whole batch.
        </h1>
        <p class="empty__lede">
          Convert, trim and resize on this device.
          <br />
          Generative edits ask before uploading.
        </p>
        <div class="empty__actions">
          <button type="button" class="button button--primary button--large" disabled={adding} onClick={chooseFiles}>
            <PlusIcon />
            {adding ? "Opening…" : "Choose files"}
          </button>
          <p class="empty__drop-hint">or drop video and audio here</p>
        </div>
        <button
          type="button"
          class="button button--text"
          disabled={adding || busy}
          onClick={() => void intents.addGeneratedSample()}
        >
          Try a generated sample
        </button>
      </section>
      <ScenarioList busy={busy} />
    </div>
  );
}

function scenarioIcon(s: ScenarioSummary) {
  if (s.id === "ai-sunset") return <SparkIcon />;
  if (s.id === "ai-batch-sunset" || s.id === "images-gif") return <LayersIcon />;
  switch (s.media) {
    case "images":
      return <ImageIcon />;
    case "video":
      return <FilmIcon />;
    case "audio":
      return <WaveIcon />;
    default:
      return <GridIcon />;
  }
}

/** The sample workflows: each loads its files and settings and says what to try. */
function ScenarioList({ busy }: { busy: boolean }) {
  const [expanded, setExpanded] = useState(false);
  return (
    <section class="scenarios" aria-label="Sample workflows">
      <h2 class="scenarios__heading">Try a sample workflow</h2>
      <ul class="scenarios__list">
        {visibleScenarios(expanded).map((s) => (
          <li key={s.id}>
            <button
              type="button"
              class="scenario"
              title={s.title}
              aria-label={s.title}
              aria-describedby={`scenario-tags-${s.id}`}
              disabled={busy}
              onClick={() => void intents.loadScenario(s.id)}
            >
              <span class={`scenario__icon scenario__icon--${s.media}`}>{scenarioIcon(s)}</span>
              <span class="scenario__text">
                <span class="scenario__title">{s.title}</span>
                <span class="scenario__tags" id={`scenario-tags-${s.id}`}>
                  {s.features.map((f) => (
                    <span class="tag" key={f}>
                      {f}
                    </span>
                  ))}
                </span>
              </span>
              <span class="scenario__chevron">
                <ChevronIcon />
              </span>
            </button>
          </li>
        ))}
      </ul>
      <button
        type="button"
        class="scenarios__toggle"
        aria-expanded={expanded ? "true" : "false"}
        onClick={() => setExpanded(!expanded)}
      >
        <span class={expanded ? "disclosure-chevron disclosure-chevron--open" : "disclosure-chevron"}>
          <ChevronIcon />
        </span>
        {expanded ? "Show fewer scenarios" : "Show more scenarios"}
      </button>
      {expanded && (
        <p class="scenarios__credits">
          Camera footage and music are drawn and synthesised by Corvelo's own build tool. Photo samples are cropped from
          the footage. WAV samples are generated tones.
        </p>
      )}
    </section>
  );
}
