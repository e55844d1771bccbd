// Small line icons drawn in the current text colour.

export function PlusIcon() {
  return (
    <svg class="icon" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <path d="M8 3v10M3 8h10" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" />
    </svg>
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
