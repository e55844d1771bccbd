// Interface root: picks the page from the address, sets up window behaviour
// for the desktop host, then renders into #app.
import "./root/base.css";
import { render } from "preact";
import { inHost } from "./channel/channel";
import { CodecLab } from "./lab/CodecLab";
import { applyWindowBehaviour } from "./root/window_behaviour";
import { Workspace } from "./workspace/Workspace";

const showLab = new URLSearchParams(window.location.search).has("lab");

applyWindowBehaviour(window, inHost());

const root = document.getElementById("app");
if (root === null) {
  throw new Error("The page has no #app element to render into.");
}
render(showLab ? <CodecLab /> : <Workspace />, root);
