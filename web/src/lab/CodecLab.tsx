import "./CodecLab.css";
import { useEffect, useState } from "preact/hooks";
import { invoke } from "../channel/channel";
import { type Codec, type CodecList, groupByKind, KIND_TITLES, readCodecList } from "./codecs";

type LabState = { status: "loading" } | { status: "failed"; message: string } | { status: "ready"; list: CodecList };

/** Diagnostics page: what the conversion engine can encode and decode on this device. */
export function CodecLab() {
  const [state, setState] = useState<LabState>({ status: "loading" });

  useEffect(() => {
    document.title = "Codec diagnostics — Corvelo";
    let current = true;
    invoke<unknown>("codecs")
      .then(readCodecList)
      .then(
        (list) => current && setState({ status: "ready", list }),
        (error: unknown) =>
          current && setState({ status: "failed", message: error instanceof Error ? error.message : String(error) }),
      );
    return () => {
      current = false;
    };
  }, []);

  return (
    <div class="lab">
      <nav class="lab__nav">
        <a href="/">Back to the workspace</a>
      </nav>
      <main class="lab__main">
        <h1 class="lab__title">Codec diagnostics</h1>
        <p class="lab__intro">What the conversion engine on this device can write and read.</p>
        {state.status === "loading" && <p class="lab__status">Asking the engine for its codecs…</p>}
        {state.status === "failed" && (
          <p class="lab__status lab__status--error" role="alert">
            Error: {state.message}
          </p>
        )}
        {state.status === "ready" && (
          <div class="lab__sections">
            <CodecSection id="encoders" title="Encoders" codecs={state.list.encoders} />
            <CodecSection id="decoders" title="Decoders" codecs={state.list.decoders} />
          </div>
        )}
      </main>
    </div>
  );
}

function CodecSection({ id, title, codecs }: { id: string; title: string; codecs: Codec[] }) {
  const headingId = `${id}-heading`;
  return (
    <section class="lab__section" aria-labelledby={headingId}>
      <h2 id={headingId}>
        {title} <span class="lab__count">{codecs.length}</span>
      </h2>
      {codecs.length === 0 && <p class="lab__status">None found.</p>}
      {groupByKind(codecs).map((group) => (
        <div class="lab__group" key={group.kind}>
          <h3>{KIND_TITLES[group.kind]}</h3>
          <ul class="lab__list">
            {group.codecs.map((codec, index) => (
              <li key={`${index}:${codec.name}`}>
                <code>{codec.name}</code>
                {codec.longName !== "" && <span class="lab__long-name">{codec.longName}</span>}
              </li>
            ))}
          </ul>
        </div>
      ))}
    </section>
  );
}
