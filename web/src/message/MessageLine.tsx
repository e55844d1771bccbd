import "./MessageLine.css";

/** The workspace's status region: reports of additions and other short news. */
export function MessageLine({ text }: { text: string }) {
  return (
    <div class={text !== "" ? "message-line message-line--shown" : "message-line"} role="status" aria-live="polite">
      {text}
    </div>
  );
}
