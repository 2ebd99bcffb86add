// page.js -- loads the game and its pictures, saying which file failed and why when one does; reads the
// page's address; starts the game; and fills the panels from what the game's own functions return (the
// lab's session and observer, compiled with the game: web/page_game.cpp). Nothing here decides anything of
// the game: it shows, and it passes the player's clicks on.
"use strict";

(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas");
  const panel = $("panel");
  const status = $("status");
  const notice = $("notice");
  // The panel keeps the latest lines only, so a long session of F3 presses stays light
  const kPanelLines = 200;
  const kEventLines = 200;
  const kPanelRefreshMs = 250;
  const kMostRecordingBytes = 256 * 1024 * 1024;
  const errors = [];
  let api = null;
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

  // --- The game's functions ------------------------------------------------------------------------------

  // Each of the game's functions by the page's name for it, grouped by what it takes and returns
  function bind() {
    const api = {};
    const wrap = (result, args, names) => {
      for (const [key, name] of Object.entries(names)) {
        api[key] = Module.cwrap(`page_${name}`, result, args);
      }
    };
    wrap(null, [], { start: "start", resetRules: "reset_rules" });
    wrap(null, ["number"], { setRate: "set_rate", run: "run", step: "step" });
    wrap("number", [], {
      rate: "rate", running: "running", status: "status", frame: "frame",
      seconds: "game_seconds", fps: "fps", seed: "seed", states: "state_count", births: "births", bites: "bites",
      kills: "kills", plot: "plot", plotFrames: "plot_frames", plotted: "plotted", logged: "events_logged",
      replaying: "replaying", replayFrames: "replay_frames", replayCut: "replay_cut", replayEnd: "replay_end",
      ruleCount: "rule_count", rowCount: "row_count", lastRow: "last_row", lastBy: "last_by",
      lastFrame: "last_frame", lastSeconds: "last_seconds", selected: "selected", selectedState: "selected_state",
      whyCount: "why_count", tracedCount: "traced_count",
    });
    wrap("string", [], {
      link: "link", checksum: "checksum", replayName: "replay_name", divergence: "divergence",
      saveRecording: "save_recording", savedPath: "saved_path",
    });
    wrap("number", ["number"], {
      count: "count", eventKind: "event_kind", ruleLowest: "rule_lowest", ruleHighest: "rule_highest",
      ruleWhole: "rule_whole", eventMosquito: "event_mosquito", rowFrom: "row_from", rowTo: "row_to",
      rowLastFrame: "row_last_frame", whyOutcome: "why_outcome", tracedRow: "traced_row",
    });
    wrap("string", ["number"], {
      stateName: "state_name", stateColour: "state_colour", eventText: "event_text", ruleName: "rule_name",
      ruleUnit: "rule_unit", ruleMeaning: "rule_meaning", rowName: "row_name", rowCondition: "row_condition",
      rowActions: "row_actions", whyText: "why_text",
    });
    wrap("string", [], { selectedFacts: "selected_facts", overlayLayout: "overlay_layout" });
    wrap("number", [], { overlay: "overlay", overlayMosquitoes: "overlay_mosquitoes" });
    wrap("number", ["number"], { overlaySize: "overlay_size", diagramSize: "diagram_size" });
    wrap("number", ["number", "number"], { nodeCentre: "node_centre", edgeGeometry: "edge_geometry" });
    wrap("string", ["number"], { stateLetter: "state_letter", overlayLegend: "overlay_legend" });
    wrap("string", ["number", "number"], { overlayColour: "overlay_colour" });
    wrap(null, ["number"], { select: "select" });
    wrap("string", ["number", "number"], { ruleText: "rule_text" });
    wrap("number", ["number", "number"], { ruleValue: "rule_value", rowTaken: "row_taken" });
    wrap("string", ["string", "string"], { address: "address_param", setRule: "set_rule" });
    wrap("string", ["number", "number", "string"], { openRecording: "open_recording" });
    return api;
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

  // --- The panels ------------------------------------------------------------------------------------------

  const kStatusWords = [
    "Paused: press Enter on the field to play",
    "Playing",
    "Game over: Space starts a new game",
    "Victory: every mosquito is dead; Space starts a new game",
    "The game has ended (Esc). Reload the page to play again",
  ];
  const kEnded = 4;

  function statusText() {
    const frame = api.frame();
    let text = kStatusWords[api.status()];
    if (api.replaying()) {
      const name = api.replayName();
      const end = api.replayEnd();
      if (end === 1) {
        text = `Replay of ${name} over: all ${frame} frames gave the recorded world, to the bit`;
      } else if (end === 2) {
        return api.divergence();
      } else {
        text = `Replaying ${name}, frame ${frame} of ${api.replayFrames()}, every world so far as recorded · ${text}`;
      }
    }
    if (!api.running() && api.replayEnd() === 0 && api.status() !== kEnded) {
      text += ` · time stopped at frame ${frame}`;
    }
    return text;
  }

  function fillCountTable() {
    const table = $("count-table");
    const rows = [];
    for (let s = 0; s < api.states(); s++) {
      const row = document.createElement("tr");
      row.innerHTML = `<td><span class="swatch"></span></td><td class="count"></td>`;
      row.querySelector(".swatch").style.background = api.stateColour(s);
      row.firstChild.append(api.stateName(s));
      row.dataset.state = api.stateName(s);
      rows.push(row);
    }
    const total = document.createElement("tr");
    total.innerHTML = `<td>total</td><td class="count"></td>`;
    total.dataset.state = "total";
    rows.push(total);
    table.replaceChildren(...rows);
  }

  function drawPlot(colours) {
    const plot = $("plot");
    const g = plot.getContext("2d");
    const width = plot.width;
    const height = plot.height;
    g.clearRect(0, 0, width, height);
    const frames = api.plotFrames();
    const plotted = api.plotted();
    const shown = Math.min(plotted, frames);
    if (shown < 2) {
      return;
    }
    const rows = new Float32Array(Module.HEAPF32.buffer, api.plot(), (colours.length) * frames);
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

  let eventsShown = 0;
  function fillEvents() {
    const list = $("events");
    const logged = api.logged();
    if (logged < eventsShown) {
      list.replaceChildren();
      eventsShown = 0;
    }
    const from = Math.max(eventsShown, logged - kEventLines);
    const lines = [];
    for (let i = from; i < logged; i++) {
      const line = document.createElement("li");
      line.textContent = api.eventText(i);
      line.dataset.kind = api.eventKind(i);
      const mosquito = api.eventMosquito(i);
      if (mosquito >= 0) {
        line.dataset.mosquito = mosquito;
        line.title = `select #${mosquito}`;
      }
      lines.push(line);
    }
    list.prepend(...lines.reverse());
    while (list.childElementCount > kEventLines) {
      list.lastElementChild.remove();
    }
    eventsShown = logged;
  }

  function refresh(colours) {
    document.title = api.status() === kEnded ? "Tavrel FSM Demo (ended)" : "Tavrel FSM Demo";
    const text = statusText();
    if (status.textContent !== text) {
      status.textContent = text;
      status.dataset.kind = api.replayEnd() === 2 ? "error" : "";
    }
    $("play-again").hidden = !api.replaying();
    $("rule-list").disabled = api.replaying() === 1;
    if ($("time").open) {
      const rate = api.rate();
      $("clock").textContent = `frame ${api.frame()} · ${api.seconds().toFixed(2)} s of game · ` +
        `${api.fps()} frames/s · world ${api.checksum()} · seed ${api.seed()}`;
      $("rate-rule").textContent = api.replaying()
        ? "A replay runs each frame at its recorded rate, paced to real time."
        : rate > 0
          ? `Each frame's rules divide by ${rate} frames/s, and frames are paced to ${rate} a second.`
          : "Each frame's rules divide by the rate the game's meter last measured, one frame per screen " +
            "refresh; stepped frames keep the last measured rate.";
    }
    if ($("counts").open) {
      const cells = $("count-table").querySelectorAll("td.count");
      for (let s = 0; s < cells.length; s++) {
        cells[s].textContent = api.count(s);
      }
      $("tallies").textContent = `births ${api.births()} · bites ${api.bites()} · kills ${api.kills()}`;
      drawPlot(colours);
    }
    if ($("machine").open) {
      refreshMachine();
    }
    if ($("log").open) {
      fillEvents();
    } else {
      eventsShown = Math.min(eventsShown, api.logged());
    }
    const link = new URL(location.pathname, location.href);
    link.search = api.link();
    if ($("link").value !== link.href) {
      $("link").value = link.href;
    }
  }

  function startPanels() {
    fillCountTable();
    buildMachine();
    const colours = [];
    for (let s = 0; s < api.states(); s++) {
      colours.push(api.stateColour(s));
    }
    colours.push("#e8efe4");
    refresh(colours);
    let last = performance.now();
    const tick = (now) => {
      if (now - last >= kPanelRefreshMs) {
        last = now;
        refresh(colours);
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  // --- The machine -----------------------------------------------------------------------------------------

  // The diagram's width on the page; where the boxes and arrows stand in it comes from the lab's layout
  const kDiagramWidth = 340;
  const kLitMs = 1000;
  const svgNS = "http://www.w3.org/2000/svg";
  const machine = { nodes: [], edges: [], rows: [], lit: [], named: null, namedMs: -Infinity };

  function svg(name, attributes, parent) {
    const element = document.createElementNS(svgNS, name);
    for (const [key, value] of Object.entries(attributes)) {
      element.setAttribute(key, value);
    }
    parent.append(element);
    return element;
  }

  function nodeCentre(state) {
    return Array.from(new Float32Array(Module.HEAPF32.buffer, api.nodeCentre(state, kDiagramWidth), 2));
  }

  // An arrow for a row that changes the state: where it starts and ends, and where its tag stands
  function edgeLine(row) {
    const v = Array.from(new Float32Array(Module.HEAPF32.buffer, api.edgeGeometry(row, kDiagramWidth), 6));
    return { start: [v[0], v[1]], end: [v[2], v[3]], tag: [v[4], v[5]] };
  }

  function buildMachine() {
    const diagram = $("diagram");
    diagram.setAttribute("viewBox", `0 0 ${kDiagramWidth} ${api.diagramSize(0)}`);
    diagram.replaceChildren();
    const defs = svg("defs", {}, diagram);
    const marker = svg("marker", { id: "arrow", viewBox: "0 0 10 10", refX: 10, refY: 5, markerUnits: "userSpaceOnUse", markerWidth: 8,
      markerHeight: 8, orient: "auto-start-reverse" }, defs);
    svg("path", { d: "M 0 0 L 10 5 L 0 10 z", fill: "context-stroke" }, marker);
    machine.edges = [];
    machine.rows = [];
    const rowTable = $("row-table");
    const header = document.createElement("tr");
    header.innerHTML = "<th></th><th>row: when</th><th>last s</th><th>game</th>";
    const tableRows = [header];
    for (let row = 0; row < api.rowCount(); row++) {
      const from = api.rowFrom(row);
      const to = api.rowTo(row);
      const line = document.createElement("tr");
      line.dataset.row = api.rowName(row);
      line.innerHTML = `<td class="tag"></td><td class="when"></td><td class="second"></td><td class="whole"></td>`;
      line.querySelector(".when").style.color = api.stateColour(to);
      tableRows.push(line);
      machine.rows.push(line);
      if (from === to) {
        machine.edges.push(null);
        continue;
      }
      line.querySelector(".tag").textContent = row + 1;
      const geometry = edgeLine(row);
      const group = svg("g", { class: "edge", "data-row": api.rowName(row) }, diagram);
      const arrow = svg("line", { x1: geometry.start[0], y1: geometry.start[1], x2: geometry.end[0], y2: geometry.end[1],
        "marker-end": "url(#arrow)", class: "arrow" }, group);
      arrow.style.setProperty("--lit", api.stateColour(to));
      svg("circle", { cx: geometry.tag[0], cy: geometry.tag[1], r: 8, class: "tag" }, group);
      svg("text", { x: geometry.tag[0], y: geometry.tag[1] + 4, class: "tag" }, group).textContent = row + 1;
      const rate = svg("text", { x: geometry.tag[0] + 10, y: geometry.tag[1] + 4, class: "rate" }, group);
      machine.edges.push({ group, arrow, rate });
    }
    rowTable.replaceChildren(...tableRows);
    machine.nodes = [];
    for (let s = 0; s < api.states(); s++) {
      const [x, y] = nodeCentre(s);
      const group = svg("g", { class: "node", "data-state": api.stateName(s) }, diagram);
      const [halfWidth, halfHeight] = [api.diagramSize(1), api.diagramSize(2)];
      const box = svg("rect", { x: x - halfWidth, y: y - halfHeight, width: 2 * halfWidth, height: 2 * halfHeight,
        rx: 4 }, group);
      box.style.stroke = api.stateColour(s);
      box.style.setProperty("--fill", api.stateColour(s));
      const text = svg("text", { x, y: y + 4 }, group);
      machine.nodes.push({ group, text });
    }
  }

  // The four states in words, each with its rows in the order the update tests them, read with the rules in use
  function explainStates() {
    const parts = [];
    for (let s = 0; s < api.states(); s++) {
      const block = document.createElement("div");
      block.dataset.state = api.stateName(s);
      const name = document.createElement("strong");
      name.textContent = api.stateName(s);
      name.style.color = api.stateColour(s);
      const ways = document.createElement("ul");
      for (let row = 0; row < api.rowCount(); row++) {
        if (api.rowFrom(row) !== s) {
          continue;
        }
        const to = api.rowTo(row);
        const lead = to === s ? "it stays" : `it goes to ${api.stateName(to)}`;
        const way = document.createElement("li");
        way.textContent = `if ${api.rowCondition(row)}, ${lead}: ${api.rowActions(row)}`;
        ways.append(way);
      }
      block.append(name, ways);
      parts.push(block);
    }
    $("explanation").replaceChildren(...parts);
  }

  function refreshMachine() {
    const now = performance.now();
    for (let s = 0; s < machine.nodes.length; s++) {
      const node = machine.nodes[s];
      const count = api.count(s);
      node.text.textContent = `${api.stateName(s)} ${count}`;
      node.group.dataset.count = count;
      node.group.classList.toggle("selected", api.selectedState() === s);
    }
    const traced = [];
    for (let i = 0; i < api.tracedCount(); i++) {
      traced.push(api.tracedRow(i));
    }
    for (let row = 0; row < machine.rows.length; row++) {
      const second = api.rowTaken(row, 0);
      const whole = api.rowTaken(row, 1);
      machine.rows[row].querySelector(".second").textContent = second;
      machine.rows[row].querySelector(".whole").textContent = whole;
      machine.rows[row].querySelector(".when").textContent = api.rowFrom(row) === api.rowTo(row)
        ? `${api.stateName(api.rowFrom(row))} stays: ${api.rowCondition(row)}`
        : `${api.stateName(api.rowFrom(row))} -> ${api.stateName(api.rowTo(row))}: ${api.rowCondition(row)}`;
      const edge = machine.edges[row];
      if (edge === null) {
        continue;
      }
      const lastFrame = api.rowLastFrame(row);
      let lit = machine.lit[row] ?? { frame: 0, ms: -Infinity };
      if (lastFrame !== lit.frame) {
        lit = { frame: lastFrame, ms: lastFrame > 0 ? now : -Infinity };
      }
      machine.lit[row] = lit;
      const glow = Math.max(0, 1 - (now - lit.ms) / kLitMs);
      edge.group.dataset.second = second;
      edge.group.dataset.game = whole;
      edge.rate.textContent = `${second}/s`;
      edge.arrow.style.setProperty("--glow", glow.toFixed(2));
      edge.group.classList.toggle("lit", glow > 0);
      edge.group.classList.toggle("traced", traced.includes(row));
    }
    // The last change of all stays named at least kLitMs before a newer one replaces it
    const last = api.lastRow();
    if (last < 0) {
      machine.named = null;
    } else if (machine.named === null || (api.lastFrame() !== machine.named.frame && now - machine.namedMs >= kLitMs)) {
      machine.named = { row: last, by: api.lastBy(), frame: api.lastFrame(), seconds: api.lastSeconds() };
      machine.namedMs = now;
    }
    for (let row = 0; row < machine.edges.length; row++) {
      machine.edges[row]?.group.classList.toggle("named", machine.named !== null && machine.named.row === row);
    }
    $("last-edge").textContent = machine.named === null
      ? "No state has changed yet in this game."
      : `last: #${machine.named.by} ${api.stateName(api.rowFrom(machine.named.row))} -> ` +
        `${api.stateName(api.rowTo(machine.named.row))} (${machine.named.row + 1}) at frame ${machine.named.frame}, ` +
        `${machine.named.seconds.toFixed(2)} s`;
    fillWhy();
    explainStates();
  }

  function fillWhy() {
    const why = $("why");
    const id = api.selected();
    if (id < 0) {
      why.replaceChildren(Object.assign(document.createElement("p"), { className: "note",
        textContent: "No mosquito selected: click a line of the event log that names one." }));
      return;
    }
    const head = document.createElement("p");
    head.className = "readout";
    head.textContent = `#${id} is ${api.stateName(api.selectedState())}; its last update:`;
    const lines = [head];
    for (let i = 0; i < api.whyCount(); i++) {
      const line = document.createElement("p");
      line.className = "why";
      line.dataset.outcome = ["not tested", "did not hold", "held"][api.whyOutcome(i)];
      line.textContent = api.whyText(i);
      lines.push(line);
    }
    const facts = document.createElement("p");
    facts.className = "note";
    facts.textContent = api.selectedFacts();
    lines.push(facts);
    why.replaceChildren(...lines);
  }

  // --- The annotations over the field --------------------------------------------------------------------

  // Drawn on a canvas of their own laid over the game's, as the lab draws them over its field, from what the
  // game returns after each frame: every point already in the window's pixels where the game's camera shows it
  const overlay = {
    canvas: $("overlay"), on: {}, frame: -1, drawn: false, colours: null, letters: [], sizes: null, layout: null,
  };

  function annotationColours() {
    const c = (which, state = 0) => api.overlayColour(which, state);
    const byState = (which) => Array.from({ length: api.states() + 1 }, (_, s) => c(which, s < api.states() ? s : -1));
    return {
      ring: byState(0), target: byState(1), layLink: c(2), pull: c(3), push: c(4), goal: c(5), label: c(6),
      trail: c(7), detection: c(8), reach: c(9), selected: c(10),
    };
  }

  function buildAnnotations() {
    overlay.colours = annotationColours();
    overlay.letters = Array.from({ length: api.states() }, (_, s) => api.stateLetter(s));
    overlay.sizes = {
      ring: api.overlaySize(0), selected: api.overlaySize(1), goal: api.overlaySize(2), hole: api.overlaySize(3),
      circleLine: api.overlaySize(4),
    };
    // Where each value stands in what the game returns, by name
    overlay.layout = JSON.parse(api.overlayLayout());
    const legend = [];
    const entry = (colour, text) => {
      const span = document.createElement("span");
      span.style.color = colour;
      span.textContent = text;
      legend.push(span);
    };
    for (let s = 0; s < api.states(); s++) {
      entry(overlay.colours.ring[s], `${overlay.letters[s]} ${api.stateName(s)}`);
    }
    entry(overlay.colours.trail, api.overlayLegend(2));
    entry(overlay.colours.pull, "pull after the cap");
    entry(overlay.colours.push, `${api.overlayLegend(0)} ${api.overlayLegend(1)}`);
    entry(overlay.colours.detection, "detection");
    entry(overlay.colours.reach, "bite and spray reach");
    entry(overlay.colours.goal, "goal");
    $("legend").replaceChildren(...legend);
    const switches = $("switches").querySelectorAll("input[data-switch]");
    const read = () => {
      for (const box of switches) {
        overlay.on[box.dataset.switch] = box.checked;
      }
      overlay.frame = -1;
    };
    // A switch or a button clicked gives the keyboard back to the game at once, as the other buttons do
    for (const box of switches) {
      box.addEventListener("change", () => {
        read();
        box.blur();
      });
    }
    const setAll = (checked, event) => {
      switches.forEach((box) => (box.checked = checked));
      read();
      event.currentTarget.blur();
    };
    $("annotations-all").addEventListener("click", (event) => setAll(true, event));
    $("annotations-none").addEventListener("click", (event) => setAll(false, event));
    read();
    const tick = () => {
      drawAnnotations();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  // Redrawn when a frame has been played or a switch turned; with every switch off the canvas stays clear
  function drawAnnotations() {
    const on = overlay.on;
    const any = Object.values(on).some((value) => value);
    const frame = api.frame();
    if ((!any && !overlay.drawn) || (frame === overlay.frame && any)) {
      return;
    }
    overlay.frame = frame;
    const g = overlay.canvas.getContext("2d");
    g.clearRect(0, 0, overlay.canvas.width, overlay.canvas.height);
    overlay.drawn = any;
    if (!any) {
      return;
    }
    const { head: H, mosquito: M, trailPoints } = overlay.layout;
    const count = api.overlayMosquitoes();
    const v = new Float32Array(Module.HEAPF32.buffer, api.overlay(), H.length + count * M.length);
    const colours = overlay.colours;
    const line = (x0, y0, x1, y1) => {
      g.moveTo(x0, y0);
      g.lineTo(x1, y1);
    };
    const stroke = (colour, width, draw) => {
      g.strokeStyle = colour;
      g.lineWidth = width;
      g.beginPath();
      draw();
      g.stroke();
    };
    // A ring as the lab's ring pictures: from `hole` of its radius out to its radius
    const ring = (x, y, radius, hole) => {
      g.moveTo(x + radius * (1 + hole) / 2, y);
      g.arc(x, y, radius * (1 + hole) / 2, 0, 2 * Math.PI);
    };
    const state = (at) => (v[at + M.state] >= 0 ? v[at + M.state] : api.states());
    // A step at `at`: 1 when there was one, then where it began, the pull's end and the push's
    const steps = (at) => {
      if (v[at] === 1) {
        stroke(colours.pull, 1, () => line(v[at + 1], v[at + 2], v[at + 3], v[at + 4]));
        stroke(colours.push, 1, () => line(v[at + 1], v[at + 2], v[at + 5], v[at + 6]));
      }
    };
    const mosquitoes = Array.from({ length: count }, (_, i) => H.length + i * M.length);
    const [agentX, agentY] = [v[H.agent], v[H.agent + 1]];

    // The lines first, as the lab batches them: the goal, trails, targets, steps; then the lay links
    if (on.goal) {
      stroke(colours.goal, 1, () => line(agentX, agentY, v[H.agentTarget], v[H.agentTarget + 1]));
    }
    if (on.trails) {
      g.strokeStyle = colours.trail;
      g.lineWidth = 1;
      for (const at of mosquitoes) {
        const points = v[at + M.trail];
        let [x, y] = [v[at + M.at], v[at + M.at + 1]];
        for (let i = 0; i < points; i++) {
          const [px, py] = [v[at + M.trail + 1 + 2 * i], v[at + M.trail + 2 + 2 * i]];
          g.globalAlpha = (points - i) / (trailPoints + 1);
          g.beginPath();
          line(x, y, px, py);
          g.stroke();
          [x, y] = [px, py];
        }
      }
      g.globalAlpha = 1;
    }
    if (on.targets) {
      for (const at of mosquitoes) {
        stroke(colours.target[state(at)], 1, () =>
          line(v[at + M.at], v[at + M.at + 1], v[at + M.target], v[at + M.target + 1]));
      }
    }
    if (on.steps) {
      mosquitoes.forEach((at) => steps(at + M.step));
      steps(H.agentStep);
    }
    if (on.layLinks) {
      stroke(colours.layLink, 3, () => {
        for (const at of mosquitoes) {
          if (v[at + M.poca] === 1) {
            line(v[at + M.at], v[at + M.at + 1], v[at + M.poca + 1], v[at + M.poca + 2]);
          }
        }
      });
    }
    // The agent's radii, then the rings over every line
    if (on.radii) {
      const circleLine = overlay.sizes.circleLine;
      const circle = (colour, radius) => {
        if (radius > 0) {
          stroke(colour, radius * circleLine, () => ring(agentX, agentY, radius, 1 - circleLine));
        }
      };
      circle(colours.detection, v[H.detection]);
      circle(colours.reach, v[H.bite]);
      circle(colours.reach, v[H.spray]);
    }
    const { ring: ringRadius, hole } = overlay.sizes;
    if (on.goal) {
      stroke(colours.goal, overlay.sizes.goal * (1 - hole), () =>
        ring(v[H.goal], v[H.goal + 1], overlay.sizes.goal, hole));
    }
    const selected = v[H.selected];
    if (on.rings) {
      for (const at of mosquitoes) {
        stroke(colours.ring[state(at)], ringRadius * (1 - hole), () =>
          ring(v[at + M.at], v[at + M.at + 1], ringRadius, hole));
      }
    }
    for (const at of mosquitoes) {
      if (v[at + M.id] === selected) {
        stroke(colours.selected, overlay.sizes.selected * (1 - hole), () =>
          ring(v[at + M.at], v[at + M.at + 1], overlay.sizes.selected, hole));
      }
    }
    // The labels over everything, at the ring's upper right; in a crowd only the selected one's
    if (on.letters || on.ids) {
      g.fillStyle = colours.label;
      g.font = "10px monospace";
      g.textBaseline = "bottom";
      for (const at of mosquitoes) {
        if (v[H.allLabels] === 1 || v[at + M.id] === selected) {
          const letter = on.letters ? (v[at + M.state] >= 0 ? overlay.letters[v[at + M.state]] : "?") : "";
          const text = letter + (on.ids ? String(v[at + M.id]) : "");
          g.fillText(text, v[at + M.at] + ringRadius * 0.75, v[at + M.at + 1] - ringRadius * 0.75);
        }
      }
    }
  }

  // --- The rules panel -------------------------------------------------------------------------------------

  // One row per field of the game's table: its name, unit and meaning, a slider between its bounds with the
  // game's value marked, the value as text, and a reset
  function buildRules() {
    const rows = [];
    for (let i = 0; i < api.ruleCount(); i++) {
      const name = api.ruleName(i);
      const row = document.createElement("div");
      row.className = "rule";
      row.dataset.rule = name;
      row.innerHTML = `<div class="head"><label class="name"></label><span class="note unit"></span></div>
        <p class="meaning"></p>
        <div class="set"><input type="range"><input type="text" inputmode="decimal">
          <span class="note game"></span><button type="button" class="reset">Reset</button></div>
        <datalist></datalist>`;
      const lowest = api.ruleLowest(i);
      const highest = api.ruleHighest(i);
      const slider = row.querySelector("input[type=range]");
      const text = row.querySelector("input[type=text]");
      text.id = `rule-${name}`;
      row.querySelector(".name").textContent = name;
      row.querySelector(".name").htmlFor = text.id;
      row.querySelector(".unit").textContent = api.ruleUnit(i);
      row.querySelector(".meaning").textContent = api.ruleMeaning(i);
      row.querySelector(".game").textContent = `game: ${api.ruleText(i, 1)}`;
      const marks = row.querySelector("datalist");
      marks.id = `rule-marks-${name}`;
      marks.append(new Option("", api.ruleValue(i, 1)));
      slider.setAttribute("list", marks.id);
      slider.min = lowest;
      slider.max = highest;
      slider.step = api.ruleWhole(i) ? 1 : "any";
      slider.setAttribute("aria-label", `${name}, from ${lowest} to ${highest}`);
      const set = (value) => {
        const error = api.setRule(name, value);
        $("rule-message").textContent = error;
        showRule(i, row);
        markChangedRules();
      };
      slider.addEventListener("input", () => set(slider.value));
      text.addEventListener("change", () => set(text.value.trim()));
      row.querySelector(".reset").addEventListener("click", () => set(api.ruleText(i, 1)));
      showRule(i, row);
      rows.push(row);
    }
    $("rule-list").replaceChildren(...rows);
    $("reset-rules").addEventListener("click", () => {
      api.resetRules();
      $("rule-message").textContent = "";
      rows.forEach((row, i) => showRule(i, row));
      markChangedRules();
    });
    markChangedRules();
  }

  function showRule(i, row) {
    const value = api.ruleText(i, 0);
    row.querySelector("input[type=text]").value = value;
    row.querySelector("input[type=range]").value = api.ruleValue(i, 0);
    const changed = api.ruleValue(i, 0) !== api.ruleValue(i, 1);
    row.classList.toggle("changed", changed);
    row.querySelector(".reset").disabled = !changed;
  }

  function markChangedRules() {
    const changed = $("rule-list").querySelectorAll(".rule.changed").length;
    $("rules-changed").textContent = changed === 0 ? "the game's own rules" : `${changed} changed from the game's`;
  }

  // --- Controls ------------------------------------------------------------------------------------------

  function shareMessage(text, done = false) {
    $("share-message").textContent = text;
    $("share-message").dataset.kind = done ? "done" : "";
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
    const cut = api.replayCut();
    shareMessage(cut > 0
      ? `Replaying ${file.name}, which stops at line ${cut} without its end line: cut short, it replays to its ` +
        `last whole frame, ${api.replayFrames()}.`
      : `Replaying ${file.name}.`, true);
    $("events").replaceChildren();
    eventsShown = 0;
  }

  function saveRecording() {
    const error = api.saveRecording();
    if (error !== "") {
      shareMessage(error);
      return;
    }
    const bytes = Module.FS.readFile(api.savedPath());
    const saved = $("saved");
    if (saved.href) {
      URL.revokeObjectURL(saved.href);
    }
    saved.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
    saved.download = `tavrel-seed${api.seed()}-frame${api.frame()}.rec`;
    saved.click();
    shareMessage(`Saved ${saved.download}: ${api.frame()} frames, for tavrel-lab --replay.`, true);
  }

  function wireControls() {
    // A button pressed with the mouse gives the keyboard back to the game at once
    const button = (id, action) => $(id).addEventListener("click", (event) => {
      action();
      event.currentTarget.blur();
    });
    const stepCount = () => Math.max(1, Math.min(100000, Math.floor(Number($("step-count").value)) || 1));
    button("run", () => api.run(1));
    button("stop", () => api.run(0));
    button("step", () => api.step(1));
    button("steps", () => api.step(stepCount()));
    const applyRate = () => {
      const fixed = $("rate").value === "fixed";
      const fps = Math.max(1, Math.min(1000, Math.floor(Number($("fixed-fps").value)) || 60));
      $("fixed-fps").disabled = !fixed;
      api.setRate(fixed ? fps : 0);
    };
    $("rate").addEventListener("change", applyRate);
    $("fixed-fps").addEventListener("change", applyRate);
    $("rate").value = api.rate() > 0 ? "fixed" : "measured";
    if (api.rate() > 0) {
      $("fixed-fps").value = api.rate();
    }
    $("fixed-fps").disabled = api.rate() === 0;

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
      shareMessage("");
      $("events").replaceChildren();
      eventsShown = 0;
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
      api = bind();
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
      buildRules();
      buildAnnotations();
      startPanels();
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
})();
