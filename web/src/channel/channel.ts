// Client of the loopback channel between this view and the Corvelo process.
//
// Commands are POSTed as JSON to /ipc/<command>; the process authenticates the
// request by the session cookie it set when the window first opened, so every
// request stays same-origin. A page that shows the workspace first opens a
// page of its own ("openPage"): its requests then carry `page=<id>`, so
// another tab or a reload never touches this page's workspace. Events arrive
// over one shared server-sent event stream at /events?page=<id>.

declare global {
  interface Window {
    /** Set by the desktop host before any page script runs. */
    __CORVELO_HOST__?: boolean;
  }
}

/** True inside the Corvelo window, false in an ordinary browser tab. */
export function inHost(): boolean {
  return typeof window !== "undefined" && window.__CORVELO_HOST__ === true;
}

/**
 * Runs a command in the Corvelo process.
 *
 * Resolves to the parsed JSON answer (which may be `null`) or, for binary
 * answers, to an ArrayBuffer. A refused or failed command rejects with an
 * Error whose message is the process's own explanation, written for the
 * person using the program, so it can be shown as is.
 */
export async function invoke<T>(command: string, args: object = {}): Promise<T> {
  const page = pagePromise === null ? "" : `?page=${encodeURIComponent(await pagePromise)}`;
  const response = await fetch("/ipc/" + encodeURIComponent(command) + page, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    credentials: "same-origin",
    body: JSON.stringify(args),
  });

  if (!response.ok) {
    const text = await response.text();
    if (response.status === 410) reportDisconnected(text);
    throw new Error(text !== "" ? text : `The program did not complete “${command}” (status ${response.status}).`);
  }

  const mediaType = (response.headers.get("Content-Type") ?? "").split(";")[0]!.trim().toLowerCase();
  if (mediaType === "application/json") {
    return (await response.json()) as T;
  }
  if (mediaType === "application/octet-stream") {
    return (await response.arrayBuffer()) as T;
  }
  throw new Error(`The program answered “${command}” in an unexpected form (${mediaType || "no content type"}).`);
}

let pagePromise: Promise<string> | null = null;

const disconnectedHandlers = new Set<(text: string) => void>();
let disconnected = false;

/** Runs `handler` once the process no longer keeps this page's workspace (say, after it restarted). */
export function onDisconnected(handler: (text: string) => void): () => void {
  disconnectedHandlers.add(handler);
  return () => disconnectedHandlers.delete(handler);
}

function reportDisconnected(text: string): void {
  if (disconnected) return;
  disconnected = true;
  for (const handler of [...disconnectedHandlers]) handler(text);
}

const PAGE_GONE = "This page is no longer connected to Corvelo. Reload the page to start again.";

/**
 * Opens this page's own workspace in the process, once. Later commands,
 * uploads and the event stream name it. When the page goes away (reload,
 * close), its workspace is released at once.
 */
export function openPage(): Promise<string> {
  pagePromise ??= (async () => {
    const response = await fetch("/ipc/openPage", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      credentials: "same-origin",
      body: "{}",
    });
    const text = await response.text();
    if (!response.ok) throw new Error(text !== "" ? text : `Corvelo did not open this page (status ${response.status}).`);
    const page = (JSON.parse(text) as { page: string }).page;
    if (typeof window === "undefined") return page;
    // Scripts driving the page (tests, diagnostics) name the page from here.
    document.documentElement.dataset.corveloPage = page;
    window.addEventListener("pagehide", () => {
      // Answers for a page on its way out are nobody's concern.
      disconnected = true;
      void fetch(`/ipc/closePage?page=${encodeURIComponent(page)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        credentials: "same-origin",
        body: "{}",
        keepalive: true,
      }).catch(() => undefined);
    });
    return page;
  })();
  return pagePromise;
}

/** "&page=<id>" for a request of this page's workspace, or "" before a page was opened. */
export async function pageParameter(): Promise<string> {
  return pagePromise === null ? "" : `&page=${encodeURIComponent(await pagePromise)}`;
}

/** One dropped file, as the host announces it; the token stands for the file in later commands. */
export interface DroppedSource {
  token: string;
  name: string;
}

/** Events the host sends, by name, with their payloads. */
export interface HostEvents {
  "corvelo-source-drop": DroppedSource[];
  state: unknown;
}

let events: Promise<EventSource> | null = null;

/**
 * Listens for a named event from the host. The stream is opened on first use
 * (for this page's workspace once it is open) and shared by all listeners.
 * Returns a function that removes the listener.
 */
export function onHostEvent<K extends keyof HostEvents>(
  name: K,
  handler: (payload: HostEvents[K]) => void,
): () => void {
  events ??= (async () => {
    const page = pagePromise === null ? "" : `?page=${encodeURIComponent(await pagePromise)}`;
    const stream = new EventSource("/events" + page);
    // A stream the process refuses for good (the page's workspace is gone)
    // closes instead of retrying.
    stream.addEventListener("error", () => {
      if (stream.readyState === EventSource.CLOSED && page !== "") reportDisconnected(PAGE_GONE);
    });
    return stream;
  })();
  const source = events;
  let removed = false;
  const listener = (event: Event): void => {
    if (removed) return;
    let payload: HostEvents[K];
    try {
      payload = JSON.parse((event as MessageEvent<string>).data) as HostEvents[K];
    } catch {
      console.error(`Ignoring a “${name}” event whose data is not JSON.`);
      return;
    }
    handler(payload);
  };
  void source.then((stream) => {
    if (!removed) stream.addEventListener(name, listener);
  });
  return () => {
    removed = true;
    void source.then((stream) => stream.removeEventListener(name, listener));
  };
}
