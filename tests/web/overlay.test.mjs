// overlay.test.mjs -- the annotations the page draws over its field, in Debian's headless chromium: with the
// state rings on, each state's colour rings a mosquito of that state where the game's camera shows it, at a
// wide and at a phone's width; the detection radius is drawn as far out as the rules in the address put it;
// with every switch off the field is the game's picture alone.
//   node --test tests/web/overlay.test.mjs   (TAVREL_WEB_BUILD names the web build)
import { test } from "node:test";
import assert from "node:assert/strict";
import { canvasPixels, kSite, launch, openGame, serve, sleep, worldToPixel } from "./browser.mjs";

// What the game builds for the overlay after the last frame with the given switches on: each state ring's
// centre and colour, the agent's radius circles, and the tables' colours for the states and detection
async function overlayData(page, switches) {
  return page.evaluate((switches) => {
    const tables = JSON.parse(Module.ccall("page_tables", "string", ["number"], [340]));
    const bits = switches.reduce((sum, name) => sum | (1 << tables.switches.indexOf(name)), 0);
    const seen = JSON.parse(Module.ccall("page_annotations", "string", ["number", "number"], [bits, -1]));
    const S = tables.shape;
    const v = Array.from(new Float32Array(Module.HEAPF32.buffer, seen.shapes, seen.count * S.length));
    const rings = [];
    for (let at = 0; at < v.length; at += S.length) {
      if (v[at + S.kind] === S.ring) {
        const colour = [0, 1, 2].map((c) => Math.floor(Math.fround(Math.fround(v[at + S.colour + c] * 255) + 0.5)));
        rings.push({ x: v[at + S.at], y: v[at + S.at + 1], radius: v[at + S.radius], hole: v[at + S.hole], colour });
      }
    }
    const detectionColour = tables.legend.find((entry) => entry.text === "detection").colour;
    return { rings, colours: tables.states.map((state) => state.colour), detectionColour };
  }, switches);
}

const rgb = (css) => {
  const [r, g, b] = /rgba?\((\d+), (\d+), (\d+)/.exec(css).slice(1).map(Number);
  return { r, g, b };
};
const near = (p, c, tolerance) =>
  Math.abs(p.r - c.r) <= tolerance && Math.abs(p.g - c.g) <= tolerance && Math.abs(p.b - c.b) <= tolerance;

async function setSwitches(page, names) {
  await page.click("#annotations-none");
  for (const name of names) {
    await page.click(`#switches input[data-switch="${name}"]`);
  }
  await sleep(200);
}

async function stopAndPlay(page) {
  await page.click("#stop");
  await page.waitForFunction(() => /time stopped/.test(document.getElementById("status").textContent));
  const box = await (await page.$("#canvas")).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.keyboard.press("Enter");
}

async function frameShown(page) {
  return page.evaluate(() => JSON.parse(Module.ccall("page_status", "string", [], [])).frame);
}

async function step(page, frames) {
  const start = await frameShown(page);
  await page.evaluate((n) => Module.ccall("page_step", null, ["number"], [n]), frames);
  await page.waitForFunction((end) => JSON.parse(Module.ccall("page_status", "string", [], [])).frame >= end,
    { timeout: 30000 }, start + frames);
  await sleep(150);
}

// Plays on until every state's colour rings a mosquito no other ring touches, and checks each such ring on
// the screenshot of the field, which the page shows `shown` pixels wide
async function ringsOfEveryState(page) {
  const seen = new Set();
  for (let tries = 0; tries < 60 && seen.size < 4; tries++) {
    await step(page, 20);
    const data = await overlayData(page, ["rings"]);
    const shot = await canvasPixels(page);
    const scale = shot.width / 640;
    const states = data.colours.map(rgb);
    for (const m of data.rings) {
      const state = states.findIndex((c) => c.r === m.colour[0] && c.g === m.colour[1] && c.b === m.colour[2]);
      const ring = m.radius;
      const alone = data.rings.every((o) => o === m || Math.hypot(o.x - m.x, o.y - m.y) > 3 * ring);
      const inside = m.x > 2 * ring && m.x < 640 - 2 * ring && m.y > 2 * ring && m.y < 640 - 2 * ring;
      if (state < 0 || seen.has(state) || !alone || !inside) {
        continue;
      }
      // Left, right, above and below the mosquito, half way through its ring
      const middle = (ring * (1 + m.hole)) / 2;
      for (const [dx, dy] of [[-1, 0], [1, 0], [0, -1], [0, 1]]) {
        const pixel = shot.at(Math.floor((m.x + dx * middle) * scale), Math.floor((m.y + dy * middle) * scale));
        assert.ok(near(pixel, states[state], scale < 1 ? 70 : 40),
          `the ring of state ${state} at (${m.x.toFixed(1)}, ${m.y.toFixed(1)}), ${dx},${dy}: ` +
          `${JSON.stringify(pixel)} is not ${JSON.stringify(states[state])}`);
      }
      seen.add(state);
    }
  }
  assert.equal(seen.size, 4, `rings seen for the states ${[...seen]}`);
}

test("the state rings, the detection radius and no switch at all over the field", async () => {
  const browser = await launch();
  const server = await serve(kSite);
  try {
    for (const viewport of [{ width: 1100, height: 760 }, { width: 390, height: 844 }]) {
      const { page, seen } = await openGame(browser, `${server.url}?seed=5&fps=60`, viewport);
      await stopAndPlay(page);
      await setSwitches(page, ["rings"]);
      await ringsOfEveryState(page);
      assert.deepEqual(seen.errors, []);
      await page.close();
    }

    // The detection radius, found on the overlay's own pixels along the agent's row, as the game's camera
    // shows a radius in the field's plane; a bigger one in the address draws a bigger ring
    const found = [];
    for (const detection of [0.4, 0.8]) {
      const { page } = await openGame(browser, `${server.url}?seed=5&detection=${detection}`);
      await page.click("#stop");
      await setSwitches(page, ["radii"]);
      const data = await overlayData(page, ["radii"]);
      // The radius circles, around the agent: detection first, then the bite's reach
      const [circle, bite] = data.rings;
      const agent = { x: circle.x, y: circle.y };
      const pixels = await page.evaluate(({ x, y }) => {
        const g = document.getElementById("overlay").getContext("2d");
        return Array.from(g.getImageData(0, Math.floor(y), 640, 1).data);
      }, agent);
      const colour = rgb(data.detectionColour);
      const room = agent.x < 320 ? 1 : -1;
      // The circle's outer edge: the last pixel of the first run in its colour
      let radius = -1;
      for (let d = Math.ceil(bite.radius) + 3; d < 320; d++) {
        const x = Math.floor(agent.x + room * d);
        const p = { r: pixels[4 * x], g: pixels[4 * x + 1], b: pixels[4 * x + 2] };
        const inColour = pixels[4 * x + 3] > 100 && near(p, colour, 30);
        if (inColour) {
          radius = d;
        } else if (radius > 0) {
          break;
        }
      }
      const expected = worldToPixel(detection, 0)[0] - 320;
      assert.ok(Math.abs(radius - expected) <= 2, `detection ${detection}: the ring at ${radius} px, not ${expected}`);
      assert.ok(Math.abs(circle.radius - expected) <= 1, `detection ${detection}: the game says ${circle.radius} px`);
      found.push(radius);
      await page.close();
    }
    assert.ok(found[1] > 1.8 * found[0], `a detection twice as far draws its ring twice as far out: ${found}`);

    // Every switch off: nothing on the overlay, and the field shows exactly what the game drew
    const { page } = await openGame(browser, `${server.url}?seed=5&fps=60`);
    await stopAndPlay(page);
    await step(page, 30);
    await page.click("#annotations-all");
    await sleep(200);
    const drawn = await page.evaluate(() => {
      const g = document.getElementById("overlay").getContext("2d");
      return g.getImageData(0, 0, 640, 640).data.some((value, i) => i % 4 === 3 && value > 0);
    });
    assert.ok(drawn, "every switch on draws something");
    await page.click("#annotations-none");
    await sleep(200);
    const left = await page.evaluate(() => {
      const g = document.getElementById("overlay").getContext("2d");
      return g.getImageData(0, 0, 640, 640).data.filter((value, i) => i % 4 === 3 && value > 0).length;
    });
    assert.equal(left, 0, "pixels left on the overlay with every switch off");
    const withOverlay = await canvasPixels(page);
    await page.$eval("#overlay", (o) => (o.style.display = "none"));
    const gameAlone = await canvasPixels(page);
    let differ = 0;
    for (let y = 0; y < 640; y++) {
      for (let x = 0; x < 640; x++) {
        const [a, b] = [withOverlay.at(x, y), gameAlone.at(x, y)];
        differ += a.r !== b.r || a.g !== b.g || a.b !== b.b ? 1 : 0;
      }
    }
    assert.equal(differ, 0, "pixels of the field that differ from the game's picture");
    await page.close();
  } finally {
    await browser.close();
    await server.close();
  }
});
