// page.js -- the page's entry: loads the game and its pictures, saying which file failed and why when one
// does; reads the page's address; starts the game; and hands the panels and the annotations to the modules
// that fill them from the game's snapshots (the lab's session and observer, compiled with the game:
// web/page_game.cpp, web/page_snapshots.cpp). Nothing here decides anything of the game: it shows, and it
// passes the player's clicks on.
//
// Index: the notices; loading; the address; the keys and the menu kept from the page; the module's hooks.
// The other modules: page_api.js (the game's functions, the snapshots), page_panels.js (status, time,
// counts, events, controls), page_rules.js (the rules panel), page_state.js (the messages and the status
// line), page_touch.js (playing by touch), page_machine.js (the machine panel), page_overlay.js (the
// annotations), page_interventions.js (the interventions panel), page_time.js (time back, to an event,
// breakpoints), page_figures.js (the game's figures).
import { $, api, bind } from "./page_api.js";
import { buildInterventions } from "./page_interventions.js";
import { buildAnnotations } from "./page_overlay.js";
import { startPanels, wireControls } from "./page_panels.js";
import { buildRules } from "./page_rules.js";
import { buildTouch } from "./page_touch.js";
import { wireTime } from "./page_time.js";
import { startFigures } from "./page_figures.js";

const canvas = $("canvas");
const panel = $("panel");
const status = $("status");
const notice = $("notice");
// The panel keeps the latest lines only, so a long session of F3 presses stays light
const kPanelLines = 200;
const errors = [];
let failed = false;

function show(line) {
  panel.textContent += line + "\n";
  const lines = panel.textContent.split("\n");
  if (lines.length > kPanelLines + 1) {
    panel.textContent = lines.slice(lines.length - kPanelLines - 1).join("\n");
  }
  panel.scrollTop = panel.scrollHeight;
}

// A notice over the field, repeated on the status line; `more` is an element to put under its text
function say(text, isError, more = null) {
  status.textContent = text;
  status.dataset.kind = isError ? "error" : "";
  notice.replaceChildren(document.createTextNode(text));
  if (more !== null) {
    notice.append(more);
  }
  notice.className = isError ? "error" : "";
  notice.hidden = false;
}

// The first failure is the one that explains the rest
function fail(text) {
  if (!failed) {
    failed = true;
    document.body.dataset.page = "failed";
    say(text, true);
  }
}

// --- Loading ---------------------------------------------------------------------------------------------

async function fetchFile(name) {
  let response;
  try {
    response = await fetch(name);
  } catch (error) {
    throw new Error(`${name} could not be loaded: the request failed (${error.message})`);
  }
  if (!response.ok) {
    throw new Error(`${name} could not be loaded: the server answered ${response.status} ${response.statusText}`.trim());
  }
  return name.endsWith(".js") ? response.text() : response.arrayBuffer();
}

// A script fetched whole, run in the page; an error while it runs is named after it
let runningScript = null;
window.addEventListener("error", (event) => {
  if (runningScript !== null) {
    fail(`${runningScript} could not be run: ${event.message}`);
  }
});
function runScript(name, text) {
  const script = document.createElement("script");
  script.textContent = text;
  runningScript = name;
  document.body.append(script);
  runningScript = null;
}

async function load() {
  let files;
  try {
    files = await Promise.all(["pictures.data", "pictures.js", "tavrel.wasm", "tavrel.js"].map(fetchFile));
  } catch (error) {
    fail(error.message);
    return;
  }
  const [pictures, picturesScript, wasm, gameScript] = files;
  // pictures.js asks for its package here, with the size it was built with
  Module.getPreloadedPackage = (name, size) => {
    if (pictures.byteLength !== size) {
      fail(`pictures.data is ${pictures.byteLength} bytes where pictures.js expects ${size}: the picture ` +
        "package is cut short or comes from another build");
      throw new Error("the picture package does not match its index");
    }
    return pictures;
  };
  Module.instantiateWasm = (imports, receive) => {
    WebAssembly.instantiate(wasm, imports).then(
      (result) => receive(result.instance, result.module),
      (error) => fail(`tavrel.wasm could not be started: ${error.message}`),
    );
    return {};
  };
  runScript("pictures.js", picturesScript);
  if (!failed) {
    runScript("tavrel.js", gameScript);
  }
}

// --- The address -----------------------------------------------------------------------------------------

// Every parameter is handed to the game, which checks it; one it refuses stops the page from playing
// anything but what the address asked for
function readAddress() {
  const wrong = [];
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (name === "unpaced") {
      continue;
    }
    // The game reads a parameter as C text, which ends at a NUL: one inside it would be cut off there
    // unseen (seed=5%00junk read as seed=5), so the page refuses it itself
    if (name.includes("\0") || value.includes("\0")) {
      const shown = (text) => text.replaceAll("\0", "%00");
      wrong.push(`${shown(name)}=${shown(value)}: a NUL (%00) is no part of a name or value`);
      continue;
    }
    const error = api.address(name, value);
    if (error !== "") {
      wrong.push(error);
    }
  }
  return wrong;
}

// The game listens to every key on the whole page, from the window itself; this listener comes first, and
// a key typed into a field of the panels stays the field's
window.addEventListener("keydown", guardFields, true);
window.addEventListener("keyup", guardFields, true);
function guardFields(event) {
  const target = event.target;
  if (target instanceof HTMLElement && target.closest("input, select, textarea, button, summary, a")) {
    event.stopImmediatePropagation();
  }
}
// The right button sprays; the browser's own menu must not open over the field
canvas.addEventListener("contextmenu", (event) => event.preventDefault());

window.Module = {
  canvas: canvas,
  // `?unpaced` runs frames back to back instead of once per screen refresh (for measuring)
  unpaced: new URLSearchParams(location.search).has("unpaced"),
  print(line) {
    console.log(line);
    show(line);
  },
  printErr(line) {
    // emscripten's own notice that fixed-function drawing is emulated is no error of the game
    if (line.startsWith("WARNING: using emscripten GL")) {
      console.info(line);
      return;
    }
    console.error(line);
    show(line);
    errors.push(line);
  },
  // The pictures are loaded and the window is open: the address decides what plays
  onGameReady() {
    bind();
    const wrong = readAddress();
    if (wrong.length > 0) {
      const plain = document.createElement("a");
      plain.href = location.pathname;
      plain.textContent = "Open the game without them";
      failed = true;
      document.body.dataset.page = "failed";
      say(`The address asks for what the game cannot play, so nothing plays: ${wrong.join("; ")}.`, true, plain);
      return;
    }
    api.start();
    wireControls();
    buildTouch();
    buildRules();
    buildAnnotations();
    buildInterventions();
    startPanels();
    wireTime();
    startFigures();
    document.body.dataset.page = "running";
  },
  // Esc: the frame loop has stopped and the input is off, and the last picture stays on the canvas
  onGameEnded() {
    say("The game has ended. Reload the page to play again.", false);
  },
  // The game stops on its own only when it cannot start, a missing picture above all; its own line
  // names the file
  onExit(code) {
    if (code !== 0) {
      fail("The game could not start: " + (errors.length > 0 ? errors[errors.length - 1] : "exit status " + code));
    }
  },
  onAbort(what) {
    fail("The game stopped: " + what);
  },
};
load();
