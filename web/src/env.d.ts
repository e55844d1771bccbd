// Stylesheets are imported for their side effect; esbuild gathers them into
// the bundle's single CSS file.
declare module "*.css";
