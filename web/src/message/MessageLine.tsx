import "./MessageLine.css";

/** A short report for assistive technology only; a new `key` reads it out again even when the text repeats. */
export interface Announcement {
  text: string;
  key: number;
}

/**
 * The workspace's status region: reports of additions and other short news.
 * Beside the message it carries, unseen, what the screen tells assistive
 * technology about a move the user made (a row moved, the view changed).
 */
export function MessageLine({ text, announcement }: { text: string; announcement?: Announcement | null }) {
  return (
    <div class={text !== "" ? "message-line message-line--shown" : "message-line"} role="status" aria-live="polite">
      {text}
      {announcement != null && (
        <span key={announcement.key} class="visually-hidden">
          {text !== "" ? ` ${announcement.text}` : announcement.text}
        </span>
      )}
    </div>
  );
}
