// page_interventions.js -- the page's "Interventions" panel: the selected mosquito forced into a state or
// removed, the field armed so that its next left click adds a mosquito or puts the agent down there, and a
// line typed as a recording writes one ("force 3 lay", "input TogglePause"). Each goes through the game's one
// call for them (web/page_interventions.cpp), which records it; this module only builds the panel and passes
// the clicks on. It builds its panel itself, beside the others, so that the page's own markup stays as it is.
import { $, api } from "./page_api.js";

const kStates = ["wander", "attack", "flee", "lay"];
let armed = null;  // "add" or "agent" while the field's next left click is the intervention's

function say(text, isError = false) {
  const message = $("hand-message");
  message.textContent = text;
  message.dataset.kind = isError ? "error" : "";
}

// The words handed to the game; what it answers is said under the buttons
function intervene(words) {
  const reason = api.intervene(words);
  say(reason === "" ? `Made before the next frame: ${words}` : reason, reason !== "");
}

function arm(mode) {
  armed = armed === mode ? null : mode;
  for (const button of document.querySelectorAll("#hand [data-arm]")) {
    button.setAttribute("aria-pressed", String(button.dataset.arm === armed));
  }
  $("canvas").dataset.armed = armed ?? "";
  say(armed === null ? "" : `The next left click in the field ${armed === "add" ? "adds a mosquito" : "puts the agent down"} there.`);
}

// The game takes the canvas's mouse from the window, before anything under it: this listener is added first,
// when the page's modules load, so an armed click reaches the intervention and never the game
window.addEventListener("mousedown", (event) => {
  const canvas = $("canvas");
  if (armed === null || event.button !== 0 || event.target !== canvas) {
    return;
  }
  event.stopImmediatePropagation();
  event.preventDefault();
  const box = canvas.getBoundingClientRect();
  // The game's pixel under the pointer, as the game reads the canvas's mouse at any shown size
  const px = Math.trunc((event.clientX - box.left) * canvas.width / box.width);
  const py = Math.trunc((event.clientY - box.top) * canvas.height / box.height);
  const mode = armed;
  arm(mode);
  intervene(`${mode} ${px} ${py}`);
}, true);

function button(label, title, onClick) {
  const made = document.createElement("button");
  made.type = "button";
  made.textContent = label;
  made.title = title;
  made.addEventListener("click", onClick);
  return made;
}

export function buildInterventions() {
  api.intervene = Module.cwrap("page_intervene", "string", ["string"]);
  const panel = document.createElement("details");
  panel.id = "hand";
  panel.className = "panel";
  panel.open = true;
  const summary = document.createElement("summary");
  summary.textContent = "Interventions";
  const forces = document.createElement("div");
  forces.className = "buttons";
  forces.append(document.createTextNode("Selected mosquito: "));
  for (const state of kStates) {
    const force = button(state, `Force the selected mosquito into ${state} before the next frame`,
      () => intervene(`force selected ${state}`));
    force.dataset.force = state;
    forces.append(force);
  }
  const remove = button("remove", "Remove the selected mosquito before the next frame", () => intervene("remove selected"));
  remove.id = "hand-remove";
  forces.append(remove);
  const field = document.createElement("div");
  field.className = "buttons";
  for (const [mode, label] of [["add", "Add a mosquito"], ["agent", "Move the agent"]]) {
    const armer = button(label, "Then a left click in the field makes it there", () => arm(mode));
    armer.dataset.arm = mode;
    armer.setAttribute("aria-pressed", "false");
    field.append(armer);
  }
  const typed = document.createElement("form");
  typed.className = "buttons";
  const words = document.createElement("input");
  words.id = "hand-words";
  words.type = "text";
  words.placeholder = "force 3 lay, add 320 200, input TogglePause";
  words.setAttribute("aria-label", "An intervention as a recording writes it");
  typed.append(words, button("Make", "Make the intervention typed, before the next frame", () => {}));
  typed.addEventListener("submit", (event) => {
    event.preventDefault();
    intervene(words.value.trim());
  });
  typed.lastChild.type = "submit";
  const message = document.createElement("p");
  message.id = "hand-message";
  message.setAttribute("role", "alert");
  const note = document.createElement("p");
  note.className = "note";
  note.textContent = "Select a mosquito by a line of the log. Ids are the log's #N; they count from 0 in each game " +
    "and are never given again, so one removed leaves the others' ids as they were.";
  panel.append(summary, forces, field, typed, message, note);
  // Beside the event log, whose lines select the mosquito the buttons act on
  const log = $("log");
  log.parentNode.insertBefore(panel, log.nextSibling);
}
