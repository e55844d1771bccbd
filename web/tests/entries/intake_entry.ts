// Gives the intake test the same snapshot store the intake module waits on.
export { uploadFiles } from "../../src/intake/intake";
export { store } from "../../src/state/workspace_client";
