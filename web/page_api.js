// page_api.js -- the game's functions as the page calls them (web/page_game.cpp, web/page_snapshots.cpp):
// the commands, and the snapshots, each read as one JSON text per panel. Bound once the game is ready.
//
// Index: the commands; the snapshots; the tables, read once.

export const $ = (id) => document.getElementById(id);

// Filled by bind(): every function the page calls by the page's name for it
export const api = {};
// What no frame changes (page_tables): the states, the machine's rows and diagram, the rules' table, the
// lab's limits, the annotations' legend, switches and shape layout, the breakpoints' names
export const tables = {};

// The diagram's width on the page; where the boxes and arrows stand in it comes from the lab's layout
export const kDiagramWidth = 340;

// Calls `refresh` at most once every `ms` of the screen's refreshes, for as long as the page runs
export function refreshEvery(ms, refresh) {
  let last = performance.now();
  const tick = (now) => {
    if (now - last >= ms) {
      last = now;
      refresh();
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

export function bind() {
  const wrap = (result, args, names) => {
    for (const [key, name] of Object.entries(names)) {
      api[key] = Module.cwrap(`page_${name}`, result, args);
    }
  };
  // The commands
  wrap(null, [], { start: "start", resetRules: "reset_rules" });
  wrap(null, ["number"], { setRate: "set_rate", run: "run", step: "step", select: "select", key: "key" });
  wrap(null, ["number", "number"], { button: "button" });
  wrap("string", [], { saveRecording: "save_recording" });
  // The figures' snapshot as its text, which tells at once whether anything in it changed
  wrap("string", [], { figuresText: "figures" });
  wrap("string", ["number"], { back: "back", goTo: "go_to" });
  wrap(null, ["number", "number", "number", "number"], { breakpoints: "breakpoints" });
  wrap("string", ["string", "string"], { address: "address_param", setRule: "set_rule" });
  wrap("string", ["number", "number", "string"], { openRecording: "open_recording" });
  // The snapshots, each parsed as it is read
  const snapshot = (key, name, args = []) => {
    const read = Module.cwrap(`page_${name}`, "string", args);
    api[key] = (...values) => JSON.parse(read(...values));
  };
  snapshot("status", "status");
  snapshot("counts", "counts");
  snapshot("events", "events", ["number", "number"]);
  snapshot("machine", "machine");
  snapshot("rules", "rules");
  snapshot("annotations", "annotations", ["number", "number"]);
  Object.assign(tables, JSON.parse(Module.ccall("page_tables", "string", ["number"], [kDiagramWidth])));
}
