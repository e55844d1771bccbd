// Sizes and size changes as the screen writes them. Pure, so the wording is
// checked without a browser.

const KB = 1024;
const MB = 1024 * 1024;

/** Bytes as "1023.9 KB" below one megabyte, else "1.50 MB". */
export function formatSize(bytes: number): string {
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(2)} MB`;
}

// At most one decimal, halves rounded away from zero, a trailing zero dropped,
// thousands grouped ("1,234.6").
function percentText(value: number): string {
  const rounded = Math.round(value * 10 + 1e-9) / 10;
  return rounded.toLocaleString("en-US", { minimumFractionDigits: 0, maximumFractionDigits: 1 });
}

/** How the output size compares with the original; null when either size is unusable. */
export function describeSizeChange(original: number, output: number): string | null {
  if (!Number.isFinite(original) || original <= 0) return null;
  if (!Number.isFinite(output) || output < 0) return null;
  if (Math.abs(output - original) / original < 0.0005) return "About the same size";
  if (output < original) return `${percentText(100 * (1 - output / original))}% smaller`;
  return `${percentText(100 * (output / original - 1))}% larger`;
}
