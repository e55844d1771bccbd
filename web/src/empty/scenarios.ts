// The sample workflows offered on the empty workspace, in list order. Only
// what the list shows is here; loading them belongs to the workflows themselves.

export type ScenarioMedia = "images" | "video" | "audio" | "mixed";

export interface ScenarioSummary {
  id: string;
  title: string;
  media: ScenarioMedia;
  features: string[];
}

export const scenarios: readonly ScenarioSummary[] = [
  { id: "catalog", title: "Resize and watermark product photos", media: "images", features: ["Batch", "Resize"] },
  { id: "ai-optimize", title: "Get 3 web images under 250 KB each without resizing", media: "images", features: ["Batch"] },
  { id: "ai-sunset", title: "Give one outdoor photo a sunset sky", media: "images", features: ["Image editing"] },
  { id: "ai-batch-sunset", title: "Give two outdoor photos a sunset sky", media: "images", features: ["Batch"] },
  { id: "square", title: "Crop three photos square for social media", media: "images", features: ["Batch", "Crop"] },
  { id: "images-gif", title: "Make a looping GIF from three photos", media: "images", features: ["Batch", "GIF"] },
  { id: "batch-video", title: "Convert three video clips with shared settings", media: "video", features: ["Batch", "Video"] },
  { id: "gif", title: "Turn city traffic footage into a GIF", media: "video", features: ["Video", "GIF"] },
  { id: "social", title: "Crop a video vertically and add a headline", media: "video", features: ["Video", "Crop", "Layers"] },
  { id: "audio", title: "Compress or convert three audio files", media: "audio", features: ["Batch", "Audio"] },
  { id: "strip-audio", title: "Remove the soundtrack from a video", media: "video", features: ["Video", "Audio"] },
  { id: "replace-audio", title: "Replace a video soundtrack with a melody", media: "video", features: ["Video", "Audio", "Layers"] },
  { id: "extract", title: "Save a video soundtrack as a separate file", media: "video", features: ["Video", "Audio"] },
  { id: "captions", title: "Add timed captions to a short video", media: "video", features: ["Video", "Subtitles"] },
  { id: "mixed", title: "Export photos, video, and audio together", media: "mixed", features: ["Batch", "Mixed media"] },
];

/** Always listed first; the others show behind "Show more scenarios". */
export const LEADING_SCENARIOS = ["ai-optimize", "ai-sunset", "ai-batch-sunset"];

/** The list in showing order: the three leading workflows, then, when expanded, the rest in table order. */
export function visibleScenarios(expanded: boolean): ScenarioSummary[] {
  const leading = LEADING_SCENARIOS.map((id) => scenarios.find((s) => s.id === id)!);
  if (!expanded) return leading;
  return [...leading, ...scenarios.filter((s) => !LEADING_SCENARIOS.includes(s.id))];
}
