// page_machine.js -- the machine panel: the diagram of the four states with the rows between them as the
// lab lays it out, lit as they are taken, dashed and greyed when switched off; the rows' table; the selected
// mosquito's read-out as the lab's (its birth, fields, why and why-not, its states so far); the states
// explained in words, all read with the rules in use.
import { $, api, tables, kDiagramWidth } from "./page_api.js";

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

const stateName = (s) => tables.states[s].name;
const stateColour = (s) => tables.states[s].colour;

export function buildMachine() {
  const diagram = $("diagram");
  const layout = tables.diagram;
  diagram.setAttribute("viewBox", `0 0 ${kDiagramWidth} ${layout.height}`);
  diagram.replaceChildren();
  const defs = svg("defs", {}, diagram);
  const marker = svg("marker", { id: "arrow", viewBox: "0 0 10 10", refX: 10, refY: 5, markerUnits: "userSpaceOnUse", markerWidth: 8,
    markerHeight: 8, orient: "auto-start-reverse" }, defs);
  svg("path", { d: "M 0 0 L 10 5 L 0 10 z", fill: "context-stroke" }, marker);
  machine.edges = [];
  machine.rows = [];
  const header = document.createElement("tr");
  header.innerHTML = "<th></th><th>row: when</th><th>last s</th><th>game</th>";
  const tableRows = [header];
  tables.rows.forEach((row, r) => {
    const line = document.createElement("tr");
    line.dataset.row = row.name;
    line.innerHTML = `<td class="tag"></td><td class="when"></td><td class="second"></td><td class="whole"></td>`;
    line.querySelector(".when").style.color = stateColour(row.to);
    tableRows.push(line);
    machine.rows.push(line);
    if (row.from === row.to) {
      machine.edges.push(null);
      return;
    }
    line.querySelector(".tag").textContent = r + 1;
    const group = svg("g", { class: "edge", "data-row": row.name }, diagram);
    const arrow = svg("line", { x1: row.start[0], y1: row.start[1], x2: row.end[0], y2: row.end[1],
      "marker-end": "url(#arrow)", class: "arrow" }, group);
    arrow.style.setProperty("--lit", stateColour(row.to));
    svg("circle", { cx: row.tag[0], cy: row.tag[1], r: 8, class: "tag" }, group);
    svg("text", { x: row.tag[0], y: row.tag[1] + 4, class: "tag" }, group).textContent = r + 1;
    const rate = svg("text", { x: row.tag[0] + 10, y: row.tag[1] + 4, class: "rate" }, group);
    machine.edges.push({ group, arrow, rate });
  });
  $("row-table").replaceChildren(...tableRows);
  machine.nodes = [];
  const [halfWidth, halfHeight] = [layout.halfWidth, layout.halfHeight];
  layout.nodes.forEach(([x, y], s) => {
    const group = svg("g", { class: "node", "data-state": stateName(s) }, diagram);
    const box = svg("rect", { x: x - halfWidth, y: y - halfHeight, width: 2 * halfWidth, height: 2 * halfHeight,
      rx: 4 }, group);
    box.style.stroke = stateColour(s);
    box.style.setProperty("--fill", stateColour(s));
    const text = svg("text", { x, y: y + 4 }, group);
    machine.nodes.push({ group, text });
  });
}

// The four states in words, each with its rows in the order the update tests them
function explainStates(rows) {
  const parts = tables.states.map((state, s) => {
    const block = document.createElement("div");
    block.dataset.state = state.name;
    const name = document.createElement("strong");
    name.textContent = state.name;
    name.style.color = state.colour;
    const ways = document.createElement("ul");
    tables.rows.forEach((row, r) => {
      if (row.from !== s) {
        return;
      }
      const lead = row.to === s ? "it stays" : `it goes to ${stateName(row.to)}`;
      const way = document.createElement("li");
      way.textContent = rows[r].off
        ? `switched off: never ${lead.replace(/^it /, "")}, even if ${rows[r].condition}`
        : `if ${rows[r].condition}, ${lead}: ${rows[r].actions}`;
      ways.append(way);
    });
    block.append(name, ways);
    return block;
  });
  $("explanation").replaceChildren(...parts);
}

// The panel from the machine's snapshot and the counts' (the boxes show how many are in each state)
export function refreshMachine(counts = api.counts()) {
  const now = performance.now();
  const seen = api.machine();
  const selected = seen.selected;
  for (let s = 0; s < machine.nodes.length; s++) {
    const node = machine.nodes[s];
    const count = counts.counts[s];
    node.text.textContent = `${stateName(s)} ${count}`;
    node.group.dataset.count = count;
    node.group.classList.toggle("selected", selected !== null && selected.state === s);
  }
  const traced = selected === null ? [] : selected.traced;
  seen.rows.forEach((figures, r) => {
    const row = tables.rows[r];
    const line = machine.rows[r];
    line.querySelector(".second").textContent = figures.second;
    line.querySelector(".whole").textContent = figures.game;
    line.querySelector(".when").textContent = row.from === row.to
      ? `${stateName(row.from)} stays: ${figures.condition}`
      : `${stateName(row.from)} -> ${stateName(row.to)}${figures.off ? ", switched off" : ""}: ${figures.condition}`;
    line.classList.toggle("off", figures.off);
    const edge = machine.edges[r];
    if (edge === null) {
      return;
    }
    edge.group.classList.toggle("off", figures.off);
    let lit = machine.lit[r] ?? { frame: 0, ms: -Infinity };
    if (figures.lastFrame !== lit.frame) {
      lit = { frame: figures.lastFrame, ms: figures.lastFrame > 0 ? now : -Infinity };
    }
    machine.lit[r] = lit;
    const glow = Math.max(0, 1 - (now - lit.ms) / kLitMs);
    edge.group.dataset.second = figures.second;
    edge.group.dataset.game = figures.game;
    edge.rate.textContent = figures.off ? "off" : `${figures.second}/s`;
    edge.arrow.style.setProperty("--glow", glow.toFixed(2));
    edge.group.classList.toggle("lit", glow > 0);
    edge.group.classList.toggle("traced", traced.includes(r));
  });
  // The last change of all stays named at least kLitMs before a newer one replaces it
  const last = seen.last;
  if (last === null) {
    machine.named = null;
  } else if (machine.named === null || (last.frame !== machine.named.frame && now - machine.namedMs >= kLitMs)) {
    machine.named = last;
    machine.namedMs = now;
  }
  for (let r = 0; r < machine.edges.length; r++) {
    machine.edges[r]?.group.classList.toggle("named", machine.named !== null && machine.named.row === r);
  }
  const named = machine.named;
  $("last-edge").textContent = named === null
    ? "No state has changed yet in this game."
    : `last: #${named.by} ${stateName(tables.rows[named.row].from)} -> ` +
      `${stateName(tables.rows[named.row].to)} (${named.row + 1}) at frame ${named.frame}, ` +
      `${named.seconds.toFixed(2)} s`;
  fillWhy(selected);
  explainStates(seen.rows);
}

function fillWhy(selected) {
  const why = $("why");
  if (selected === null) {
    why.replaceChildren(Object.assign(document.createElement("p"), { className: "note",
      textContent: "No mosquito selected: click one on the field with the middle button (or Shift and the left " +
        "button), or a line of the event log that names one." }));
    return;
  }
  const head = document.createElement("p");
  head.className = "readout";
  head.textContent = `#${selected.id} is ${stateName(selected.state)}, ${selected.born}; its last update:`;
  head.style.color = stateColour(selected.state);
  const lines = [head];
  // The lab's read-out of its fields
  for (const text of selected.fields) {
    lines.push(Object.assign(document.createElement("p"), { className: "field", textContent: text }));
  }
  for (const way of selected.why) {
    const line = document.createElement("p");
    line.className = "why";
    line.dataset.outcome = ["not tested", "did not hold", "held", "switched off"][way.outcome];
    line.textContent = way.text;
    lines.push(line);
  }
  const facts = document.createElement("p");
  facts.className = "note";
  facts.textContent = selected.facts;
  lines.push(facts);
  const states = document.createElement("p");
  states.className = "states";
  states.append("states, latest first:");
  for (const [state, frame] of selected.states) {
    const change = document.createElement("span");
    change.textContent = ` ${stateName(state)}@${frame}`;
    change.style.color = stateColour(state);
    states.append(change);
  }
  lines.push(states);
  why.replaceChildren(...lines);
}
