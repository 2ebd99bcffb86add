// page_overlay.js -- the annotations over the field, on a canvas of their own laid over the game's: the
// switches and the legend, and each frame's shapes (the selected mosquito's ring among them, whatever the
// switches) as the game builds them for the lab too (lines, rings,
// labels, each with its colour and width, every point already in the window's pixels), drawn in order.
import { $, api, tables } from "./page_api.js";

const overlay = { canvas: $("overlay"), bits: 0, frame: -1, drawn: false };

export function buildAnnotations() {
  const legend = tables.legend.map(({ colour, text }) => {
    const span = document.createElement("span");
    span.style.color = colour;
    span.textContent = text;
    return span;
  });
  $("legend").replaceChildren(...legend);
  const switches = $("switches").querySelectorAll("input[data-switch]");
  const read = () => {
    overlay.bits = 0;
    for (const box of switches) {
      const bit = tables.switches.indexOf(box.dataset.switch);
      if (box.checked && bit >= 0) {
        overlay.bits |= 1 << bit;
      }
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

// A shape's colour as CSS takes it, each channel rounded in single precision as the game's own CSS colours are
const channel = (value) => Math.floor(Math.fround(Math.fround(value * 255) + 0.5));
// The few colours the shapes come in, each written as CSS once: a frame's hundreds of lines reuse them
const written = new Map();
function css(v, at) {
  const [r, g, b, alpha] = [channel(v[at]), channel(v[at + 1]), channel(v[at + 2]), Math.round(v[at + 3] * 1000)];
  const key = ((r * 256 + g) * 256 + b) * 1001 + alpha;
  let text = written.get(key);
  if (text === undefined) {
    text = `rgba(${r}, ${g}, ${b}, ${(alpha / 1000).toFixed(3)})`;
    written.set(key, text);
  }
  return text;
}

// Redrawn when a frame has been played, a switch turned or another mosquito selected; with every switch off
// and none selected the canvas stays clear
function drawAnnotations() {
  // The game builds the shapes only when time or the selection has moved since those drawn
  const seen = api.annotations(overlay.bits, overlay.frame);
  if (seen.count === undefined) {
    return;
  }
  overlay.frame = seen.frame;
  const g = overlay.canvas.getContext("2d");
  if (seen.count === 0) {
    if (overlay.drawn) {
      g.clearRect(0, 0, overlay.canvas.width, overlay.canvas.height);
      overlay.drawn = false;
    }
    return;
  }
  overlay.drawn = true;
  g.clearRect(0, 0, overlay.canvas.width, overlay.canvas.height);
  const S = tables.shape;
  const { count, shapes, labels } = seen;
  const v = new Float32Array(Module.HEAPF32.buffer, shapes, count * S.length);
  g.font = "10px monospace";
  g.textBaseline = "bottom";
  let label = 0;
  // Lines that follow each other in one colour and width are stroked as one path
  let open = null;
  const flush = () => {
    if (open !== null) {
      g.stroke();
      open = null;
    }
  };
  for (let at = 0; at < v.length; at += S.length) {
    const kind = v[at + S.kind];
    const colour = css(v, at + S.colour);
    const [ax, ay] = [v[at + S.at], v[at + S.at + 1]];
    if (kind === S.line) {
      const width = v[at + S.width];
      if (open === null || open.colour !== colour || open.width !== width) {
        flush();
        g.strokeStyle = colour;
        g.lineWidth = width;
        g.beginPath();
        open = { colour, width };
      }
      g.moveTo(ax, ay);
      g.lineTo(v[at + S.to], v[at + S.to + 1]);
      continue;
    }
    flush();
    if (kind === S.ring) {
      // A ring as the lab's ring pictures: from its hole out to its radius
      const [radius, hole] = [v[at + S.radius], v[at + S.hole]];
      g.strokeStyle = colour;
      g.lineWidth = radius * (1 - hole);
      g.beginPath();
      g.moveTo(ax + (radius * (1 + hole)) / 2, ay);
      g.arc(ax, ay, (radius * (1 + hole)) / 2, 0, 2 * Math.PI);
      g.stroke();
    } else if (kind === S.label) {
      g.fillStyle = colour;
      g.fillText(labels[label++], ax, ay);
    }
  }
  flush();
}
