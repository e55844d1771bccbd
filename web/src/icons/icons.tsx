// Small line icons drawn in the current text colour. All are decorative: the
// control around an icon carries the name.

import type { ComponentChildren } from "preact";

function Icon({ size = 16, children }: { size?: number; children: ComponentChildren }) {
  return (
    <svg
      class="icon"
      width={size}
      height={size}
      viewBox="0 0 16 16"
      aria-hidden="true"
      focusable="false"
      fill="none"
      stroke="currentColor"
      stroke-width="1.6"
      stroke-linecap="round"
      stroke-linejoin="round"
    >
      {children}
    </svg>
  );
}

export function PlusIcon() {
  return (
    <Icon>
      <path d="M8 3v10M3 8h10" stroke-width="1.8" />
    </Icon>
  );
}

export function UploadIcon({ size = 16 }: { size?: number }) {
  return (
    <Icon size={size}>
      <path d="M8 10.5V2.5M4.8 5.6 8 2.4l3.2 3.2M2.5 10v2.2c0 .7.6 1.3 1.3 1.3h8.4c.7 0 1.3-.6 1.3-1.3V10" />
    </Icon>
  );
}

/** Points right; turned by CSS for open disclosures. */
export function ChevronIcon() {
  return (
    <Icon size={14}>
      <path d="m6 3.5 4.5 4.5L6 12.5" />
    </Icon>
  );
}

export function SpeakerIcon({ size = 22 }: { size?: number }) {
  return (
    <Icon size={size}>
      <path d="M2.5 6.2h2.3L8.3 3.3v9.4L4.8 9.8H2.5z" />
      <path d="M10.6 5.6a3.4 3.4 0 0 1 0 4.8M12.4 3.8a6 6 0 0 1 0 8.4" />
    </Icon>
  );
}

export function PencilIcon() {
  return (
    <Icon>
      <path d="M10.6 2.9 13.1 5.4 5.6 12.9 2.6 13.4 3.1 10.4z M9.3 4.2l2.5 2.5" />
    </Icon>
  );
}

export function MoreIcon() {
  return (
    <svg class="icon" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" focusable="false" fill="currentColor">
      <circle cx="3.5" cy="8" r="1.4" />
      <circle cx="8" cy="8" r="1.4" />
      <circle cx="12.5" cy="8" r="1.4" />
    </svg>
  );
}

export function CloseIcon() {
  return (
    <Icon>
      <path d="m4 4 8 8M12 4l-8 8" stroke-width="1.8" />
    </Icon>
  );
}

export function FilmIcon() {
  return (
    <Icon size={18}>
      <rect x="2" y="3" width="12" height="10" rx="1.5" />
      <path d="M5 3v10M11 3v10M2 6h3M2 10h3M11 6h3M11 10h3" />
    </Icon>
  );
}

export function ImageIcon() {
  return (
    <Icon size={18}>
      <rect x="2" y="2.5" width="12" height="11" rx="1.5" />
      <circle cx="5.8" cy="6" r="1.2" />
      <path d="m2.5 12 3.8-3.6 2.6 2.4 2-1.8 2.6 2.5" />
    </Icon>
  );
}

export function WaveIcon() {
  return (
    <Icon size={18}>
      <path d="M2 8h1.5M5 5v6M8 2.5v11M11 5v6M12.5 8H14" />
    </Icon>
  );
}

export function LayersIcon() {
  return (
    <Icon size={18}>
      <path d="m8 2.5 5.5 3L8 8.5l-5.5-3z" />
      <path d="m2.5 8.3 5.5 3 5.5-3M2.5 11 8 14l5.5-3" />
    </Icon>
  );
}

export function SparkIcon() {
  return (
    <Icon size={18}>
      <path d="M8 2v3M8 11v3M2 8h3M11 8h3M4 4l1.8 1.8M10.2 10.2 12 12M12 4l-1.8 1.8M5.8 10.2 4 12" />
    </Icon>
  );
}

/** The product mark: the application icon in miniature. */
export function BrandMark() {
  return (
    <svg class="brand-mark" width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <rect width="24" height="24" rx="6" fill="#0d5c61" />
      <path d="M9.4 7.2 17 12l-7.6 4.8z" fill="#ffffff" stroke="#ffffff" stroke-width="1.2" stroke-linejoin="round" />
    </svg>
  );
}

export function GridIcon() {
  return (
    <Icon size={18}>
      <rect x="2.5" y="2.5" width="4.5" height="4.5" rx="1" />
      <rect x="9" y="2.5" width="4.5" height="4.5" rx="1" />
      <rect x="2.5" y="9" width="4.5" height="4.5" rx="1" />
      <rect x="9" y="9" width="4.5" height="4.5" rx="1" />
    </Icon>
  );
}

export function ExportIcon() {
  return (
    <Icon>
      <path d="M8 2.5v7.5M4.9 5.6 8 2.5l3.1 3.1M3 9.5v2.7c0 .7.6 1.3 1.3 1.3h7.4c.7 0 1.3-.6 1.3-1.3V9.5" />
    </Icon>
  );
}

export function DownloadIcon() {
  return (
    <Icon>
      <path d="M8 2.5V10M4.9 6.9 8 10l3.1-3.1M3 12.8h10" />
    </Icon>
  );
}

export function StopIcon() {
  return (
    <Icon>
      <rect x="4" y="4" width="8" height="8" rx="1.2" />
    </Icon>
  );
}

export function ScissorsIcon() {
  return (
    <Icon>
      <circle cx="4.2" cy="4.4" r="1.9" />
      <circle cx="4.2" cy="11.6" r="1.9" />
      <path d="M5.8 5.5 13.5 12M5.8 10.5 13.5 4" />
    </Icon>
  );
}

export function MaximizeIcon() {
  return (
    <Icon>
      <path d="M9.5 2.5h4v4M6.5 13.5h-4v-4M13.5 2.5 9 7M2.5 13.5 7 9" />
    </Icon>
  );
}

export function PaletteIcon() {
  return (
    <Icon>
      <path d="M8 2.2a5.8 5.8 0 1 0 0 11.6c.9 0 1.3-.6 1.3-1.2 0-.8-.7-1.1-.7-1.8 0-.7.5-1.1 1.2-1.1h1.4a2.6 2.6 0 0 0 2.6-2.6C13.8 4.4 11.2 2.2 8 2.2z" />
      <circle cx="5" cy="7.2" r=".7" fill="currentColor" />
      <circle cx="7.4" cy="4.9" r=".7" fill="currentColor" />
      <circle cx="10.4" cy="5.6" r=".7" fill="currentColor" />
    </Icon>
  );
}

export function InfoIcon() {
  return (
    <Icon>
      <circle cx="8" cy="8" r="5.8" />
      <path d="M8 7.2v3.8M8 5v.1" stroke-width="1.8" />
    </Icon>
  );
}

/** A panel held to the window's bottom edge. */
export function FloatIcon() {
  return (
    <Icon>
      <rect x="2.5" y="9.5" width="11" height="4" rx="1" />
      <path d="M8 2.5v4.5M5.8 4.8 8 7l2.2-2.2" />
    </Icon>
  );
}

/** A panel put back in its place below the content. */
export function DockIcon() {
  return (
    <Icon>
      <rect x="2.5" y="2.5" width="11" height="6" rx="1" />
      <path d="M2.5 13.5h11" />
    </Icon>
  );
}

export function LockIcon() {
  return (
    <Icon>
      <rect x="3.5" y="7" width="9" height="6.5" rx="1.2" />
      <path d="M5.5 7V5a2.5 2.5 0 0 1 5 0v2" />
    </Icon>
  );
}

export function UnlockIcon() {
  return (
    <Icon>
      <rect x="3.5" y="7" width="9" height="6.5" rx="1.2" />
      <path d="M5.5 7V5a2.5 2.5 0 0 1 4.9-.7" />
    </Icon>
  );
}
