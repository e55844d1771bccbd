import "./Header.css";
import { BrandMark, ChevronIcon } from "../icons/icons";
import { intents } from "../state/workspace_client";
import type { HeaderModel } from "../workspace/rules";

/** The product name and the breadcrumb to the current editor. */
export function Header({ model }: { model: NonNullable<HeaderModel> }) {
  return (
    <header class="app-header">
      <span class="app-header__brand">
        <BrandMark />
        <span>Corvelo</span>
      </span>
      <nav class="breadcrumb" aria-label="Workspace breadcrumb">
        {model.back !== null && (
          <>
            <button
              type="button"
              class="breadcrumb__back"
              aria-label={model.back.label}
              disabled={model.back.disabled}
              onClick={() => void intents.backToBatch()}
            >
              Batch
            </button>
            <span class="breadcrumb__chevron">
              <ChevronIcon />
            </span>
          </>
        )}
        <h1 class="breadcrumb__heading" tabIndex={-1} data-view-heading>
          {model.heading}
        </h1>
      </nav>
    </header>
  );
}
