import "./Footer.css";

/** The line at the bottom of every workspace screen. */
export function Footer() {
  return (
    <footer class="app-footer">
      <span class="app-footer__note">Corvelo · Feasibility preview</span>
      <a class="app-footer__link" href="/?lab=1">
        Codec diagnostics
      </a>
    </footer>
  );
}
