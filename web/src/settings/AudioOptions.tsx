import type { Item } from "../state/snapshot";
import { Disclosure, SelectField } from "./controls";
import type { ApplyChange } from "./apply_change";
import { channelSummary, sourceValueLabel } from "./summaries";
import type { PanelModel } from "./visibility";

const PRESET_BITRATES: Record<string, number | null> = { original: null, small: 64000, balanced: 128000, high: 256000 };
const BITRATES = [32, 48, 64, 96, 128, 192, 256, 320];
const SAMPLE_RATES = [16000, 22050, 24000, 32000, 44100, 48000];

interface AudioOptionsProps {
  items: Item[];
  audio: NonNullable<PanelModel["audio"]>;
  apply: ApplyChange;
  disabled: boolean;
}

const valueText = (value: unknown, divisor = 1) => (typeof value === "number" ? String(value / divisor) : "");
const numberOrNull = (value: string, factor = 1) => (value === "" ? null : Number(value) * factor);

/** "Audio quality" and the "Advanced audio" disclosure. */
export function AudioOptions({ items, audio, apply, disabled }: AudioOptionsProps) {
  const s = items[0]!.settings;
  const preset = typeof s.audioPreset === "string" ? s.audioPreset : "original";
  const bitrateSummary = sourceValueLabel(items, "audioBitrate", " kb/s", 1000);
  const rateSummary = sourceValueLabel(items, "audioRate", " Hz") + (audio.opusRate ? " → Opus output: 48000 Hz" : "");

  return (
    <section class="settings-section" aria-label="Audio">
      <SelectField
        label="Audio quality"
        value={preset}
        disabled={disabled || audio.qualityDisabled}
        choices={[
          { value: "original", label: "Original bitrate where supported" },
          { value: "small", label: "Smaller file · 64 kb/s" },
          { value: "balanced", label: "Balanced · 128 kb/s" },
          { value: "high", label: "High quality · 256 kb/s" },
          ...(preset === "custom" ? [{ value: "custom", label: "Custom", disabled: true }] : []),
        ]}
        onChange={(value) => apply({ audioPreset: value, audioBitrate: PRESET_BITRATES[value] ?? null })}
      />
      <Disclosure summary="Advanced audio">
        <p class="note">Source bitrate: {bitrateSummary}.</p>
        {audio.bitrate && (
          <SelectField
            label="Audio bitrate · kb/s"
            name="Audio bitrate"
            value={valueText(s.audioBitrate, 1000)}
            disabled={disabled}
            choices={[{ value: "", label: bitrateSummary }, ...BITRATES.map((kb) => ({ value: String(kb), label: String(kb) }))]}
            onChange={(value) => apply({ audioPreset: "custom", audioBitrate: numberOrNull(value, 1000) })}
          />
        )}
        <SelectField
          label="Sample rate"
          name="Audio sample rate"
          value={valueText(s.audioSampleRate)}
          disabled={disabled || audio.opusRate}
          choices={[{ value: "", label: rateSummary }, ...SAMPLE_RATES.map((hz) => ({ value: String(hz), label: `${hz} Hz` }))]}
          onChange={(value) => apply({ audioSampleRate: numberOrNull(value) })}
        />
        <SelectField
          label="Channels"
          name="Audio channels"
          value={valueText(s.audioChannels)}
          disabled={disabled}
          choices={[
            { value: "", label: channelSummary(items) },
            { value: "1", label: "Mono · mix channels together" },
            { value: "2", label: "Stereo" },
          ]}
          onChange={(value) => apply({ audioChannels: numberOrNull(value) })}
        />
        <p class="note">
          Original bitrate is measured from source packets; it is a target when re-encoding, not a promise of equal quality
          or size. Unsupported or unavailable source bitrates use a 128 kb/s compressed target. Codec follows the output
          format. WAV is uncompressed 16-bit PCM. Unsupported encoder settings fail explicitly; no tracks are silently
          removed.
        </p>
      </Disclosure>
    </section>
  );
}
