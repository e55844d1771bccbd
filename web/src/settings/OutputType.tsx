import type { OutputTypeModel } from "./visibility";

/**
 * The entry the drop-down shows: the common format when it is offered, else
 * "Per-file formats" when that entry is there; null when neither is.
 */
export function shownOutputType(model: OutputTypeModel): string | null {
  if (model.groups.some((group) => group.options.some((option) => option.value === model.value))) return model.value;
  return model.perFile ? "" : null;
}

/**
 * The entries of the "Output type" drop-down. The shown entry is marked
 * `selected` itself: a select whose only entry is the disabled "Per-file
 * formats" selects nothing on its own and would stay blank, and setting its
 * value to the empty value it already reports changes nothing.
 */
export function outputTypeOptions(model: OutputTypeModel) {
  const shown = shownOutputType(model);
  return [
    model.perFile && (
      <option key="" value="" disabled selected={shown === ""}>
        Per-file formats
      </option>
    ),
    ...model.groups.map((group) => (
      <optgroup key={group.label} label={group.label}>
        {group.options.map((option) => (
          <option key={option.value} value={option.value} selected={option.value === shown}>
            {option.label}
          </option>
        ))}
      </optgroup>
    )),
  ];
}

/** "Output type": the common format of the items in scope; picking one gives every item that format. */
export function OutputType({ model, onFormat }: { model: OutputTypeModel; onFormat: (format: string) => void }) {
  return (
    <div class="field">
      <label class="field__label" for="output-type">
        Output type
      </label>
      <select
        id="output-type"
        class="select field__control"
        value={shownOutputType(model) ?? model.value}
        disabled={model.disabled}
        onChange={(e) => {
          const format = (e.currentTarget as HTMLSelectElement).value;
          if (format !== "") onFormat(format);
        }}
      >
        {outputTypeOptions(model)}
      </select>
    </div>
  );
}
