// page_time.js -- time as the lab moves it besides running and stepping: back 1 and N frames, the newest
// frame, an event's frame from the log, and the breakpoints. Every move is made by the lab's own timeline
// compiled with the game (page_back, page_go_to, page_breakpoints in web/page_game.cpp); this module passes
// the clicks on and says where time stands, as the game's status snapshot has it.
import { $, api, refreshEvery, tables } from "./page_api.js";
import { typedWhole } from "./page_panels.js";

const kRefreshMs = 250;

function say(reply) {
  $("time-message").textContent = reply;
}

// Where time stands: the breakpoint it stopped at, the past, or the newest frame
function where(now) {
  if (now.breakpoint !== undefined) {
    return now.breakpoint.charAt(0).toUpperCase() + now.breakpoint.slice(1);
  }
  if (now.past) {
    const waits = now.waits
      ? "; the last input waited: the page records the game, so inputs and rule changes wait for the newest frame (Newest)"
      : "; inputs and rule changes wait for the newest frame, since the page records the game";
    return `Frame ${now.frame} of ${now.head}, in the past: Run plays again what was played${waits}.`;
  }
  return `Frame ${now.frame}, the newest played.`;
}

function refresh() {
  const text = where(api.status());
  if ($("time-where").textContent !== text) {
    $("time-where").textContent = text;
  }
}

// The breakpoints as the panel's controls stand, handed to the lab's timeline
function wireBreakpoints() {
  const names = tables.states.map((state) => state.name);
  $("break-enters").replaceChildren(...names.map((name) => new Option(name)));
  $("break-enters").selectedIndex = names.indexOf("flee");
  $("break-counted").replaceChildren(...["every mosquito", ...names].map((name) => new Option(name)));
  const boxes = $("breaks").querySelectorAll("input[data-break]");
  const apply = (event) => {
    let bits = 0;
    for (const box of boxes) {
      const bit = tables.breakpoints.indexOf(box.dataset.break);
      if (box.checked && bit >= 0) {
        bits |= 1 << bit;
      }
    }
    const threshold = Math.max(0, Math.min(1000000, Math.floor(Number($("break-threshold").value)) || 0));
    api.breakpoints(bits, $("break-enters").selectedIndex, $("break-counted").selectedIndex, threshold);
    // The keyboard goes back to the game at once, as after the other controls
    if (event?.target instanceof HTMLInputElement && event.target.type === "checkbox") {
      event.target.blur();
    }
  };
  for (const control of [...boxes, $("break-enters"), $("break-counted"), $("break-threshold")]) {
    control.addEventListener("change", apply);
  }
  apply();
}

export function wireTime() {
  const button = (id, action) => $(id).addEventListener("click", (event) => {
    say(action());
    refresh();
    event.currentTarget.blur();
  });
  button("back", () => api.back(1));
  button("backs", () => api.back(typedWhole("step-count", tables.limits.stepFrames, 1)));
  button("newest", () => api.goTo(api.status().head));
  // A log line's frame number takes time to that frame; the rest of the line still selects its mosquito.
  // Caught on the way down, so the log's own click (a selection) does not follow.
  $("log").addEventListener("click", (event) => {
    const frame = event.target.closest("button.frame");
    if (frame !== null) {
      event.stopPropagation();
      say(api.goTo(Number(frame.dataset.frame)));
      refresh();
      frame.blur();
    }
  }, true);
  // The messages of an earlier move go once time runs or steps again
  for (const id of ["run", "stop", "step", "steps"]) {
    $(id).addEventListener("click", () => say(""));
  }
  wireBreakpoints();
  refresh();
  refreshEvery(kRefreshMs, () => $("time").open && refresh());
}
