// page_rules.js -- the rules panel: one row per field of the game's table (its name, unit and meaning, a
// slider between its bounds with the game's value marked, the value as text, a reset), the rules changed
// from the game's first and marked, and a filter by name or meaning; then a box per switch of the
// machine's rows, ticked while the row is on.
//
// Index: the rows; the rows' switches; the order and the filter; the rules as they stand.
import { $, api, tables } from "./page_api.js";
import { setChangedRules, tell, unsay } from "./page_state.js";

let rows = [];
let switches = [];

// --- The rows --------------------------------------------------------------------------------------------

function ruleRow(rule) {
  const row = document.createElement("div");
  row.className = "rule";
  row.dataset.rule = rule.name;
  row.innerHTML = `<div class="head"><label class="name"></label><span class="note unit"></span></div>
    <p class="meaning"></p>
    <div class="set"><input type="range"><input type="text" inputmode="decimal">
      <span class="note game"></span><button type="button" class="reset">Reset</button></div>
    <datalist></datalist>`;
  const slider = row.querySelector("input[type=range]");
  const text = row.querySelector("input[type=text]");
  text.id = `rule-${rule.name}`;
  row.querySelector(".name").textContent = rule.name;
  row.querySelector(".name").htmlFor = text.id;
  row.querySelector(".unit").textContent = rule.unit;
  row.querySelector(".meaning").textContent = rule.meaning;
  row.querySelector(".game").textContent = `game: ${rule.gameText}`;
  const marks = row.querySelector("datalist");
  marks.id = `rule-marks-${rule.name}`;
  marks.append(new Option("", rule.gameValue));
  slider.setAttribute("list", marks.id);
  slider.min = rule.lowest;
  slider.max = rule.highest;
  slider.step = rule.whole ? 1 : "any";
  slider.setAttribute("aria-label", `${rule.name}, from ${rule.lowest} to ${rule.highest}`);
  // What is searched: the name, also as words (biteRange as "bite range"), the unit and the meaning
  row.dataset.words = [rule.name, rule.name.replace(/([a-z])([A-Z])/g, "$1 $2"), rule.unit, rule.meaning]
    .join(" ").toLowerCase();
  // A row keeps its place while its slider moves under the finger, and takes its place in the order once
  // the value is let go of
  const set = (value, settled) => {
    const error = api.setRule(rule.name, value);
    if (error === "") {
      unsay("rules");
    } else {
      tell(error, { error: true, place: "rules" });
    }
    showRules(settled);
  };
  slider.addEventListener("input", () => set(slider.value, false));
  slider.addEventListener("change", () => showRules(true));
  text.addEventListener("change", () => set(text.value.trim(), true));
  row.querySelector(".reset").addEventListener("click", () => set(rule.gameText, true));
  return row;
}

// --- The rows' switches ----------------------------------------------------------------------------------

// A row of the machine that can be switched off: its box, its name, and what the machine does with it off
function switchRow(rowSwitch) {
  const row = document.createElement("div");
  row.className = "row-switch";
  row.dataset.rule = rowSwitch.name;
  row.innerHTML = `<label><input type="checkbox"> <span class="name"></span></label><p class="meaning"></p>`;
  const box = row.querySelector("input");
  box.id = rowSwitch.name;
  row.querySelector(".name").textContent = tables.rows[rowSwitch.row].name;
  row.querySelector(".meaning").textContent = `off: ${rowSwitch.off}`;
  box.addEventListener("change", () => {
    const error = api.setRule(rowSwitch.name, box.checked ? "on" : "off");
    if (error === "") {
      unsay("rules");
    } else {
      tell(error, { error: true, place: "rules" });
    }
    showRules(true);
  });
  return row;
}

export function buildRules() {
  rows = tables.rules.map(ruleRow);
  $("rule-list").replaceChildren(...rows);
  switches = tables.rowSwitches.map(switchRow);
  $("row-switches").replaceChildren(...switches);
  $("reset-rules").addEventListener("click", () => {
    api.resetRules();
    unsay("rules");
    showRules(true);
  });
  $("rule-filter").addEventListener("input", filterRules);
  showRules(true);
}

// --- The order and the filter ----------------------------------------------------------------------------

// The changed rules first, each group in the table's order
function orderRules() {
  const order = [...rows.filter((row) => row.classList.contains("changed")),
    ...rows.filter((row) => !row.classList.contains("changed"))];
  const list = $("rule-list");
  if (order.some((row, i) => list.children[i] !== row)) {
    // Moving a row takes the focus from what it holds: the focus is given back
    const focused = list.contains(document.activeElement) ? document.activeElement : null;
    list.replaceChildren(...order);
    focused?.focus({ preventScroll: true });
  }
}

// Shows the rows whose name, unit or meaning hold every word typed, and says how many
function filterRules() {
  const words = $("rule-filter").value.toLowerCase().split(/\s+/).filter((word) => word !== "");
  let shown = 0;
  for (const row of rows) {
    const matches = words.every((word) => row.dataset.words.includes(word));
    row.hidden = !matches;
    shown += matches ? 1 : 0;
  }
  $("rule-matches").textContent = words.length === 0 ? ""
    : shown === 0 ? "no rule matches" : `${shown} of ${rows.length} rules`;
}

// --- The rules as they stand -----------------------------------------------------------------------------

// Every row as the page now plays by its rule, each row's switch as on or off (the game's: on), and how many
// differ from the game's; `reorder`: the changed rules are brought to the top
export function showRules(reorder = true) {
  const changed = [];
  const now = api.rules();
  now.slice(0, rows.length).forEach((rule, i) => {
    const row = rows[i];
    const table = tables.rules[i];
    row.querySelector("input[type=text]").value = rule.text;
    row.querySelector("input[type=range]").value = rule.value;
    const differs = rule.value !== table.gameValue;
    if (differs) {
      changed.push({ name: table.name, text: rule.text, game: table.gameText });
    }
    row.classList.toggle("changed", differs);
    row.querySelector(".reset").disabled = !differs;
  });
  now.slice(rows.length).forEach((rowSwitch, i) => {
    const off = rowSwitch.value === 0;
    switches[i].querySelector("input").checked = !off;
    switches[i].classList.toggle("changed", off);
    if (off) {
      changed.push({ name: tables.rowSwitches[i].name, text: rowSwitch.text, game: "on" });
    }
  });
  $("rules-changed").textContent = changed.length === 0 ? "the game's own rules"
    : `${changed.length} changed from the game's, listed first`;
  setChangedRules(changed);
  if (reorder) {
    orderRules();
  }
}
