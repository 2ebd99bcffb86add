// page_state.js -- what the page says, kept true: one message at a time, each replacing the last, shown in
// the panel it concerns and, when something went wrong, on the status line; and the status line itself,
// what the game is doing and the rules it plays by that are not the game's own.
//
// A message lasts until the next one, or until the game's state moves on (paused or playing, time run or
// stopped, a replay begun, ended or diverged), which is news of its own: a replay's end and divergence
// become the message then, so that nothing said of the replay before stands beside them.
import { $, api } from "./page_api.js";

const kPlaces = { share: "share-message", rules: "rule-message" };
// The most changed rules the status line names one by one
const kMostRulesNamed = 3;

let message = null; // { text, error, place, state }
let lastEnd = 0;

// The state a message is said in; a message from another one is stale
function stateOf(now) {
  return [now.status, now.replaying, now.replayEnd, now.running, now.ceiling !== undefined].join(" ");
}

function show() {
  for (const [place, id] of Object.entries(kPlaces)) {
    const here = message !== null && message.place === place;
    $(id).textContent = here ? message.text : "";
    $(id).dataset.kind = here && !message.error ? "done" : "";
  }
}

// Says `text` in the panel at `place` ("share", "rules"), on the status line too when it is an error
export function tell(text, { error = false, place = "share" } = {}) {
  const now = api.status();
  lastEnd = now.replayEnd;
  message = { text, error, place, state: stateOf(now) };
  show();
  showStatus(now, null);
}

// Takes back the message said at `place` (any place when none is named), as when what it said is undone
export function unsay(place = null) {
  if (message !== null && (place === null || message.place === place)) {
    message = null;
    show();
  }
}

// The rules in play that are not the game's own, as the rules panel last showed them
let changedRules = [];
export function setChangedRules(rules) {
  changedRules = rules;
}

function rulesSaid() {
  if (changedRules.length === 0) {
    return "";
  }
  const named = changedRules.slice(0, kMostRulesNamed).map((rule) => `${rule.name} ${rule.text} (game's ${rule.game})`);
  const more = changedRules.length - named.length;
  return ` · rules changed: ${named.join(", ")}${more > 0 ? ` and ${more} more` : ""}`;
}

// The status line from the game's snapshot `now` and its words for it (`live`, null to keep the last);
// `alarm`: those words report a failure (a divergence, the crowd ceiling)
let lastLive = "";
let lastAlarm = false;
export function showStatus(now, live, alarm = false) {
  if (live !== null) {
    lastLive = live;
    lastAlarm = alarm;
  }
  const state = stateOf(now);
  if (message !== null && message.state !== state) {
    message = null;
    show();
  }
  // How a replay ended is the next message of the share panel
  if (now.replayEnd !== lastEnd && now.replayEnd !== 0) {
    message = { text: lastLive, error: now.replayEnd === 2, place: "share", state };
    show();
  }
  lastEnd = now.replayEnd;
  const error = message !== null && message.error;
  const text = error ? message.text : lastAlarm ? lastLive : lastLive + rulesSaid();
  const status = $("status");
  if (status.textContent !== text) {
    status.textContent = text;
  }
  status.dataset.kind = error || lastAlarm ? "error" : "";
}
