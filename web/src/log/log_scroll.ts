// The processing log follows its newest entry only while the reader is at the bottom.

export const FOLLOW_DISTANCE = 4;

export function isNearBottom(scrollTop: number, clientHeight: number, scrollHeight: number): boolean {
  return scrollHeight - (scrollTop + clientHeight) <= FOLLOW_DISTANCE;
}

/** The style of a place in the log: the device, the maker's server, or the outside AI provider. */
export function placeStyle(place: string): "device" | "server" | "provider" {
  if (place === "Harrowmere server") return "server";
  if (place === "AI API") return "provider";
  return "device";
}
