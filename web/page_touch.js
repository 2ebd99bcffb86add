// page_touch.js -- the game played by touch: one finger on the field is the left button (a tap sets the goal,
// a drag steers it), and the bar under the field holds what a phone has no key or right button for: play or
// pause (Enter), a new game (Space), and the spray, held while pressed. Each gives the game the very input
// the mouse or the key gives it, by the same code: a finger is handed to emscripten's GLUT as the mouse
// events it reads, and the bar's controls press the key or button in web/page_game.cpp, so a game played
// by touch records and replays as one played by mouse and keys.
import { $, api } from "./page_api.js";

const canvas = $("canvas");
// GLUT's codes, as the page's game takes them
const kKeyEnter = 13;
const kKeySpace = 32;
const kRightButton = 2;
const kPlaying = 1;
const kEnded = 4;

// --- The field -------------------------------------------------------------------------------------------

// The finger that holds the goal; another finger on the field changes nothing, as a mouse has one pointer
let finger = null;

function asMouse(type, touch) {
  canvas.dispatchEvent(new MouseEvent(type, {
    bubbles: true,
    cancelable: true,
    view: window,
    button: 0,
    buttons: type === "mouseup" ? 0 : 1,
    clientX: touch.clientX,
    clientY: touch.clientY,
    screenX: touch.screenX,
    screenY: touch.screenY,
  }));
}

// Registered before the game's GLUT, so this comes first: GLUT makes a press of every finger that lands and
// never hears of one the browser takes back (touchcancel), which would leave the goal held
function onFieldTouch(event) {
  if (event.target !== canvas) {
    return;
  }
  event.stopImmediatePropagation();
  if (event.cancelable) {
    event.preventDefault();
  }
  for (const touch of event.changedTouches) {
    if (event.type === "touchstart") {
      if (finger === null) {
        finger = touch.identifier;
        asMouse("mousedown", touch);
      }
    } else if (touch.identifier === finger) {
      if (event.type === "touchmove") {
        asMouse("mousemove", touch);
      } else {
        finger = null;
        asMouse("mouseup", touch);
      }
    }
  }
}
for (const type of ["touchstart", "touchmove", "touchend", "touchcancel"]) {
  window.addEventListener(type, onFieldTouch, { capture: true, passive: false });
}

// --- The bar ---------------------------------------------------------------------------------------------

// The spray, held while the control is pressed, by a finger or the mouse
function holdSpray(control) {
  let held = false;
  const press = () => {
    if (!held) {
      held = true;
      control.classList.add("held");
      api.button(kRightButton, 1);
    }
  };
  const release = () => {
    if (held) {
      held = false;
      control.classList.remove("held");
      api.button(kRightButton, 0);
    }
  };
  control.addEventListener("pointerdown", (event) => {
    if (event.button === 0) {
      // No focus taken, so the keys stay the game's, and no press the browser makes of it for itself
      event.preventDefault();
      control.setPointerCapture(event.pointerId);
      press();
    }
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    control.addEventListener(type, release);
  }
  window.addEventListener("blur", release);
  return release;
}

let releaseSpray = () => {};

export function buildTouch() {
  const tap = (id, key) => $(id).addEventListener("click", (event) => {
    api.key(key);
    event.currentTarget.blur();
  });
  tap("touch-play", kKeyEnter);
  tap("touch-new", kKeySpace);
  releaseSpray = holdSpray($("touch-spray"));
  // A long press asks for no menu over the controls
  $("touch").addEventListener("contextmenu", (event) => event.preventDefault());
}

// The bar as the game stands: Play or Pause, and nothing to press while a replay plays or once the game
// has ended
export function refreshTouch(now) {
  const play = $("touch-play");
  const word = now.status === kPlaying ? "Pause" : "Play";
  if (play.textContent !== word) {
    play.textContent = word;
  }
  const off = now.replaying || now.status === kEnded;
  for (const control of $("touch").querySelectorAll("button")) {
    control.disabled = off;
  }
  if (off) {
    releaseSpray();
  }
}
