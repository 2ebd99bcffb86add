// page_panels.js -- the panels beside the field, filled from the game's snapshots a few times a second:
// the status line, time and rates, the counts with their plot, the event log, and the controls that pass
// the player's clicks on (time, rate, sharing, recordings). The rules panel is page_rules.js's, the touch
// controls page_touch.js's, and what the page says page_state.js's.
//
// Index: the status line; the counts and the plot; the events; the refresh; the controls.
import { $, api, refreshEvery, tables } from "./page_api.js";
import { buildMachine, refreshMachine } from "./page_machine.js";
import { showRules } from "./page_rules.js";
import { showStatus, tell, unsay } from "./page_state.js";
import { refreshTouch } from "./page_touch.js";

const kEventLines = 200;
const kPanelRefreshMs = 250;
const kMostRecordingBytes = 256 * 1024 * 1024;

// --- The status line -------------------------------------------------------------------------------------

const kStatusWords = [
  "Paused: press Enter on the field, or Play, to play",
  "Playing",
  "Game over: Space or New game starts a new game",
  "Victory: every mosquito is dead; Space or New game starts a new game",
  "The game has ended (Esc). Reload the page to play again",
];
export const kEnded = 4;

function statusText(now) {
  // A run stopped at the crowd ceiling says so before anything else: time cannot run on from there
  if (now.ceiling !== undefined) {
    return now.ceiling.charAt(0).toUpperCase() + now.ceiling.slice(1);
  }
  let text = kStatusWords[now.status];
  if (now.replaying) {
    if (now.replayEnd === 1) {
      text = `Replay of ${now.replayName} over: all ${now.frame} frames gave the recorded world, to the bit`;
    } else if (now.replayEnd === 2) {
      return now.divergence;
    } else {
      text = `Replaying ${now.replayName}, frame ${now.frame} of ${now.replayFrames}, every world so far as ` +
        `recorded · ${text}`;
    }
  }
  if (!now.running && now.replayEnd === 0 && now.status !== kEnded) {
    text += ` · time stopped at frame ${now.frame}`;
  }
  return text;
}

// --- The counts and the plot -----------------------------------------------------------------------------

function fillCountTable() {
  const rows = tables.states.map((state) => {
    const row = document.createElement("tr");
    row.innerHTML = `<td><span class="swatch"></span></td><td class="count"></td>`;
    row.querySelector(".swatch").style.background = state.colour;
    row.firstChild.append(state.name);
    row.dataset.state = state.name;
    return row;
  });
  const total = document.createElement("tr");
  total.innerHTML = `<td>total</td><td class="count"></td>`;
  total.dataset.state = "total";
  rows.push(total);
  $("count-table").replaceChildren(...rows);
}

// Each state's series in its colour, then the total
const kTotalColour = "#e8efe4";

function drawPlot(counts) {
  const plot = $("plot");
  const g = plot.getContext("2d");
  const width = plot.width;
  const height = plot.height;
  g.clearRect(0, 0, width, height);
  const frames = counts.plotFrames;
  const plotted = counts.plotted;
  const shown = Math.min(plotted, frames);
  if (shown < 2) {
    return;
  }
  const colours = [...tables.states.map((state) => state.colour), kTotalColour];
  const rows = new Float32Array(Module.HEAPF32.buffer, counts.plot, colours.length * frames);
  const value = (series, i) => rows[series * frames + ((plotted - shown + i) % frames)];
  let top = 1;
  for (let i = 0; i < shown; i++) {
    top = Math.max(top, value(colours.length - 1, i));
  }
  for (let series = 0; series < colours.length; series++) {
    g.strokeStyle = colours[series];
    g.lineWidth = series === colours.length - 1 ? 1 : 1.5;
    g.beginPath();
    for (let i = 0; i < shown; i++) {
      const x = (i / (frames - 1)) * (width - 1);
      const y = height - 2 - (value(series, i) / top) * (height - 6);
      if (i === 0) g.moveTo(x, y);
      else g.lineTo(x, y);
    }
    g.stroke();
  }
  g.fillStyle = "#b8c7b4";
  g.font = "11px sans-serif";
  g.fillText(`${top}`, 3, 11);
}

// --- The events ------------------------------------------------------------------------------------------

let eventsShown = 0;

function clearEvents() {
  $("events").replaceChildren();
  eventsShown = 0;
}

function fillEvents() {
  const list = $("events");
  const { logged, events } = api.events(eventsShown, kEventLines);
  if (logged < eventsShown) {
    clearEvents();
    return fillEvents();
  }
  const lines = events.map((event) => {
    const line = document.createElement("li");
    // The frame column is a way to that frame (page_time.js), the rest of the line to its mosquito
    const [column, pad, frame] = /^( *)(\d*)/.exec(event.text);
    const goTo = Object.assign(document.createElement("button"), { type: "button", className: "frame", textContent: frame });
    goTo.dataset.frame = event.frame;
    goTo.title = `go to frame ${event.frame}`;
    line.append(pad, goTo, event.text.slice(column.length));
    line.dataset.kind = event.kind;
    if (event.mosquito >= 0) {
      line.dataset.mosquito = event.mosquito;
      line.title = `select #${event.mosquito}`;
    }
    return line;
  });
  list.prepend(...lines.reverse());
  while (list.childElementCount > kEventLines) {
    list.lastElementChild.remove();
  }
  eventsShown = logged;
}

// --- The refresh -----------------------------------------------------------------------------------------

function refresh() {
  const now = api.status();
  document.title = now.status === kEnded ? "Tavrel FSM Demo (ended)" : "Tavrel FSM Demo";
  // A replay's rules change as its recording changed them
  if (now.replaying) {
    showRules();
  }
  showStatus(now, statusText(now), now.replayEnd === 2 || now.ceiling !== undefined);
  refreshTouch(now);
  $("play-again").hidden = !now.replaying;
  $("rule-list").disabled = now.replaying;
  if ($("time").open) {
    $("clock").textContent = `frame ${now.frame} · ${now.seconds.toFixed(2)} s of game · ` +
      `${now.fps} frames/s · world ${now.checksum} · seed ${now.seed}`;
    $("rate-rule").textContent = now.replaying
      ? "A replay runs each frame at its recorded rate, paced to real time."
      : now.rate > 0
        ? `Each frame's rules divide by ${now.rate} frames/s, and frames are paced to ${now.rate} a second.`
        : "Each frame's rules divide by the rate the game's meter last measured, one frame per screen " +
          "refresh; stepped frames keep the last measured rate.";
  }
  if ($("counts").open || $("machine").open) {
    const counts = api.counts();
    if ($("counts").open) {
      const cells = $("count-table").querySelectorAll("td.count");
      [...counts.counts, counts.total].forEach((count, s) => (cells[s].textContent = count));
      $("tallies").textContent = `births ${counts.births} · bites ${counts.bites} · kills ${counts.kills}`;
      drawPlot(counts);
    }
    if ($("machine").open) {
      refreshMachine(counts);
    }
  }
  if ($("log").open) {
    fillEvents();
  } else {
    eventsShown = Math.min(eventsShown, now.logged);
  }
  const link = new URL(location.pathname, location.href);
  link.search = now.link;
  if ($("link").value !== link.href) {
    $("link").value = link.href;
  }
}

// The panels, then their refresh a few times a second
export function startPanels() {
  fillCountTable();
  buildMachine();
  refresh();
  refreshEvery(kPanelRefreshMs, refresh);
}

// --- The controls ----------------------------------------------------------------------------------------

function shareMessage(text, done = false) {
  tell(text, { error: !done });
}

async function openRecording(file) {
  if (file.size > kMostRecordingBytes) {
    shareMessage(`${file.name} is ${file.size} bytes: far longer than any recording the page replays`);
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  const at = Module._malloc(Math.max(bytes.length, 1));
  Module.HEAPU8.set(bytes, at);
  const error = api.openRecording(at, bytes.length, file.name);
  Module._free(at);
  if (error !== "") {
    shareMessage(`Nothing replays: ${error}`);
    return;
  }
  showRules();
  const now = api.status();
  shareMessage(now.replayCut > 0
    ? `Replaying ${file.name}, which stops at line ${now.replayCut} without its end line: cut short, it replays ` +
      `to its last whole frame, ${now.replayFrames}.`
    : `Replaying ${file.name}.`, true);
  clearEvents();
}

function saveRecording() {
  const error = api.saveRecording();
  if (error !== "") {
    shareMessage(error);
    return;
  }
  const bytes = Module.FS.readFile(tables.savedPath);
  const saved = $("saved");
  if (saved.href) {
    URL.revokeObjectURL(saved.href);
  }
  const now = api.status();
  saved.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
  saved.download = `tavrel-seed${now.seed}-frame${now.frame}.rec`;
  saved.click();
  shareMessage(`Saved ${saved.download}: ${now.frame} frames, for tavrel-lab --replay.`, true);
}

// A whole number typed in a field, within [1, most], or `otherwise`
export const typedWhole = (id, most, otherwise) => Math.max(1, Math.min(most, Math.floor(Number($(id).value)) || otherwise));

export function wireControls() {
  const limits = tables.limits;
  // A button pressed with the mouse gives the keyboard back to the game at once
  const button = (id, action) => $(id).addEventListener("click", (event) => {
    action();
    event.currentTarget.blur();
  });
  $("step-count").max = limits.stepFrames;
  button("run", () => api.run(1));
  button("stop", () => api.run(0));
  button("step", () => api.step(1));
  button("steps", () => api.step(typedWhole("step-count", limits.stepFrames, 1)));
  $("fixed-fps").max = limits.fps;
  const applyRate = () => {
    const fixed = $("rate").value === "fixed";
    $("fixed-fps").disabled = !fixed;
    api.setRate(fixed ? typedWhole("fixed-fps", limits.fps, limits.defaultFps) : 0);
  };
  $("rate").addEventListener("change", applyRate);
  $("fixed-fps").addEventListener("change", applyRate);
  const rate = api.status().rate;
  $("rate").value = rate > 0 ? "fixed" : "measured";
  $("fixed-fps").value = rate > 0 ? rate : limits.defaultFps;
  $("fixed-fps").disabled = rate === 0;

  button("copy-link", async () => {
    $("link").select();
    try {
      await navigator.clipboard.writeText($("link").value);
      shareMessage("The link is on the clipboard.", true);
    } catch {
      shareMessage("The browser keeps the clipboard closed: the link is selected above, to copy by hand.");
    }
  });
  $("open-recording").addEventListener("change", (event) => {
    const file = event.target.files[0];
    if (file) {
      openRecording(file);
    }
    event.target.value = "";
  });
  button("save-recording", saveRecording);
  // A line of the log that names a mosquito selects it, for the machine's why-not
  $("events").addEventListener("click", (event) => {
    const line = event.target.closest("li[data-mosquito]");
    if (line) {
      api.select(Number(line.dataset.mosquito));
      $("machine").open = true;
      refreshMachine();
    }
  });
  const startOver = () => {
    api.start();
    unsay();
    showRules();
    clearEvents();
  };
  button("play-again", startOver);
  button("start-over", startOver);
  // A recording dropped anywhere on the page
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) {
      openRecording(file);
    }
  });
}
