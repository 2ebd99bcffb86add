// page_figures.js -- the panel "Figures of this game", as the lab's: how many times the machine went from
// each state to each other, and how long the mosquitoes stayed in each state before leaving it (the count
// and mean in words, a small histogram of the bins), every figure and word from the game's own
// (study/game_figures.h, through page_figures).
import { $, api, refreshEvery, tables } from "./page_api.js";

const kRefreshMs = 250;

function cell(tag, text, colour = null) {
  const element = document.createElement(tag);
  element.textContent = text;
  if (colour !== null) {
    element.style.color = colour;
  }
  return element;
}

// The figures last shown, as the game wrote them: the panel is built again only when they have changed
let shown = "";

function fill() {
  const text = api.figuresText();
  if (text === shown) {
    return;
  }
  shown = text;
  const seen = JSON.parse(text);
  $("figures-game").textContent = seen.game === 0
    ? "No game has begun yet."
    : `Transitions from the row's state to the column's, in game ${seen.game} of this run:`;
  $("bins-words").textContent = seen.binsWords;
  if (seen.transitions === undefined) {
    $("transitions").replaceChildren();
    $("stays").replaceChildren();
    return;
  }
  const head = document.createElement("tr");
  head.append(cell("th", "from \\ to"), ...tables.states.map((state) => cell("th", state.name, state.colour)));
  const rows = tables.states.map((state, from) => {
    const row = document.createElement("tr");
    row.dataset.from = state.name;
    row.append(cell("th", state.name, state.colour));
    seen.transitions[from].forEach((count, to) => {
      const td = cell("td", to === from ? "-" : String(count));
      td.dataset.to = tables.states[to].name;
      row.append(td);
    });
    return row;
  });
  $("transitions").replaceChildren(head, ...rows);
  const stays = seen.stays.map((stay, s) => {
    const block = document.createElement("div");
    block.className = "stay";
    block.dataset.state = tables.states[s].name;
    block.dataset.count = stay.count;
    block.append(cell("p", stay.words, tables.states[s].colour));
    // The bars scaled to the largest bin, as the lab's histogram is
    const top = Math.max(1, ...stay.bins);
    const bars = document.createElement("div");
    bars.className = "bars";
    for (const count of stay.bins) {
      const bar = document.createElement("span");
      bar.dataset.count = count;
      bar.style.height = `${(100 * count) / top}%`;
      bar.style.background = tables.states[s].colour;
      bars.append(bar);
    }
    block.append(bars);
    return block;
  });
  $("stays").replaceChildren(...stays);
}

export function startFigures() {
  fill();
  refreshEvery(kRefreshMs, () => $("figures").open && fill());
}
