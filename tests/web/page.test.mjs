// page.test.mjs -- the game's page in Debian's headless chromium, played through real key and mouse events
// sent over the DevTools protocol, with what the canvas shows read back from the browser's screenshots.
// Most cases load the flat picture set (every slot its own colour), so each pixel tells which picture it is.
//   node --test tests/web/   (TAVREL_WEB_BUILD names the web build, build-web/ by default)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { canvasPixels, kSite, kSlots, kWebBuild, launch, openGame, serve, sleep, slotOf, worldToPixel } from "./browser.mjs";

const kPlayingField = kSlots.fieldPlaying;
const kSpraySprite = kSlots.sprayCloud;
const kGoal = kSlots.goal;
const kLifeGauge = kSlots.lifeGauge;
const kPausedField = kSlots.fieldPaused;
const kMosquitoSlots = [kSlots.mosquitoSpread, kSlots.mosquitoSwept];

// Points where only the field lies, whatever the game placed: away from the centre (agent and goal), the
// lower-left areas and the gauges on the right
const kFieldPoints = [
  [-1.5, 1.5], [0.0, 1.5], [1.2, 1.5], [-1.5, 0.2], [-0.7, -0.8], [0.8, -0.8], [1.2, 0.4], [0.0, -1.5], [1.2, -1.5],
].map(([x, y]) => worldToPixel(x, y));

function countShowing(pixels, points, slot) {
  return points.filter(([x, y]) => slotOf(pixels.at(x, y)) === slot).length;
}

// Polls the canvas until at least `atLeast` of the points show `slot`; the count last seen.
async function waitUntilShowing(page, points, slot, atLeast, ms = 5000) {
  let n = 0;
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
    n = countShowing(await canvasPixels(page), points, slot);
    if (n >= atLeast) {
      break;
    }
  }
  return n;
}

// A point of the canvas as the page's coordinates, where the mouse goes
async function onCanvas(page, px, py) {
  const box = await (await page.$("#canvas")).boundingBox();
  // The middle of the pixel, so that rounding the page's fractional offset lands on the pixel meant
  return [box.x + px + 0.5, box.y + py + 0.5];
}

// The life gauge's height in pixels: the rows of its column that show it
function lifeGaugeRows(pixels) {
  const [x] = worldToPixel(2, 0);
  let rows = 0;
  for (let y = 0; y < 640; y++) {
    rows += slotOf(pixels.at(x, y)) === kLifeGauge ? 1 : 0;
  }
  return rows;
}

function errorsOf(seen) {
  return [...seen.errors, ...seen.failedRequests, ...seen.console.filter((m) => m.type === "error").map((m) => m.text)];
}

let browser;
const servers = {};

before(async () => {
  browser = await launch();
  servers.real = await serve(kSite);
  servers.flat = await serve(kSite, join(kWebBuild, "test-pictures", "flat"));
  servers.missing = await serve(kSite, join(kWebBuild, "test-pictures", "missing"));
});

after(async () => {
  await browser?.close();
  for (const server of Object.values(servers)) {
    await server.close();
  }
});

describe("the page with the game's own pictures", () => {
  test("loads with no console error or failed request, titled, and draws the field", async () => {
    const { page, seen } = await openGame(browser, servers.real.url);
    assert.equal(await page.title(), "Tavrel FSM Demo");
    const canvas = await page.$eval("#canvas", (c) => [c.width, c.height]);
    assert.deepEqual(canvas, [640, 640]);
    await sleep(500);
    const pixels = await canvasPixels(page);
    // A blank or single-coloured canvas is not the field: the points must show more than one colour
    const colours = new Set(kFieldPoints.map(([x, y]) => JSON.stringify(pixels.at(x, y))));
    const lit = kFieldPoints.filter(([x, y]) => { const p = pixels.at(x, y); return p.r + p.g + p.b > 30; });
    assert.ok(colours.size > 1 && lit.length === kFieldPoints.length, `field points: ${[...colours]}`);
    assert.deepEqual(errorsOf(seen), []);
    await page.close();
  });
});

describe("played with real input events (flat pictures)", () => {
  let page;
  let seen;
  before(async () => {
    ({ page, seen } = await openGame(browser, servers.flat.url));
    const [x, y] = await onCanvas(page, 320, 320);
    await page.mouse.move(x, y);
  });
  after(() => page.close());

  test("shows the paused field first, with no console error", async () => {
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPausedField, 7)) >= 7, "no paused field");
    assert.deepEqual(errorsOf(seen), []);
  });

  test("Enter turns the field to the playing picture, and back", async () => {
    await page.keyboard.press("Enter");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPlayingField, 6)) >= 6, "the playing field after Enter");
    await page.keyboard.press("Enter");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPausedField, 6)) >= 6, "the paused field after Enter again");
  });

  test("a left click while playing puts the goal marker under the pointer", async () => {
    await page.keyboard.press("Enter");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPlayingField, 6)) >= 6);
    // Away from the agent at the centre, which walks to the goal and would cover it
    for (const [px, py] of [[500, 150], [130, 130], [560, 500]]) {
      const around = [[px, py], [px - 5, py], [px + 5, py], [px, py - 5], [px, py + 5]];
      assert.equal(countShowing(await canvasPixels(page), around, kGoal), 0, `a marker at ${px}, ${py} before the click`);
      const [x, y] = await onCanvas(page, px, py);
      await page.mouse.click(x, y);
      assert.ok((await waitUntilShowing(page, around, kGoal, 4, 1500)) >= 4, `no marker under ${px}, ${py}`);
    }
    await page.keyboard.press("Enter");
  });

  test("F3 shows its lines, with the pointer's pixel, in the panel and on the console", async () => {
    const [x, y] = await onCanvas(page, 123, 456);
    await page.mouse.move(x, y);
    const logged = seen.console.length;
    await page.keyboard.press("F3");
    await page.waitForFunction(() => /teste geraCoord/.test(document.getElementById("panel").textContent));
    const panel = await page.$eval("#panel", (p) => p.textContent);
    const lines = panel.split("\n").filter((l) => l !== "");
    const f3 = lines.slice(lines.findIndex((l) => l.startsWith("PIXELS:")));
    assert.equal(f3[0], "PIXELS: x 123,y 456");
    assert.equal(f3[1], "RELATIVO: x -1.231250,y -0.850000");
    assert.match(f3[2], /^FPS: [1-9]\d*$/);
    assert.match(f3[3], /^teste geraCoord: -?\d/);
    const console = seen.console.slice(logged).map((m) => m.text);
    assert.deepEqual(console.slice(0, 4), f3.slice(0, 4));
  });

  test("holding the right button shows the spray sprite and the spray cursor; releasing ends both", async () => {
    // A new game puts the agent back at the centre, paused: the sprite shows, nothing drains
    await page.keyboard.press("Space");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPausedField, 7)) >= 7);
    const [x, y] = await onCanvas(page, 200, 450);
    await page.mouse.move(x, y);
    // Around the agent at the centre: the sprite is 64 pixels wide
    const [cx, cy] = worldToPixel(0.01, 0.01);
    const around = [[cx - 20, cy], [cx + 20, cy], [cx, cy - 20], [cx, cy + 20], [cx - 14, cy - 14]];
    assert.equal(countShowing(await canvasPixels(page), around, kSpraySprite), 0, "spray before the press");
    await page.mouse.down({ button: "right" });
    assert.ok((await waitUntilShowing(page, around, kSpraySprite, 4, 2000)) >= 4, "no spray sprite");
    const cursor = await page.$eval("#canvas", (c) => [c.dataset.cursor, getComputedStyle(c).cursor]);
    assert.equal(cursor[0], "spray");
    assert.match(cursor[1], /spray-cursor\.svg/);
    await page.mouse.up({ button: "right" });
    await sleep(200);
    assert.equal(countShowing(await canvasPixels(page), around, kSpraySprite), 0, "spray after the release");
    assert.equal(await page.$eval("#canvas", (c) => c.dataset.cursor), "arrow");
  });

  test("Space starts a new game, paused, with the mosquitoes placed anew", async () => {
    await page.keyboard.press("Enter");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPlayingField, 6)) >= 6);
    const mosquitoPixels = (pixels) => {
      const found = [];
      for (let y = 0; y < 640; y += 2) {
        for (let x = 0; x < 600; x += 2) {
          if (kMosquitoSlots.includes(slotOf(pixels.at(x, y)))) found.push(`${x},${y}`);
        }
      }
      return found.join(" ");
    };
    await page.keyboard.press("Enter");
    await sleep(200);
    const before = mosquitoPixels(await canvasPixels(page));
    await page.keyboard.press("Space");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPausedField, 7)) >= 7, "a new game is paused");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await sleep(200);
    const after = mosquitoPixels(await canvasPixels(page));
    assert.notEqual(before, "");
    assert.notEqual(after, before, "the mosquitoes stand where they stood");
  });

  test("standing still while playing, the life gauge falls", async () => {
    await page.keyboard.press("Space");
    await page.keyboard.press("Enter");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPlayingField, 6)) >= 6);
    const full = lifeGaugeRows(await canvasPixels(page));
    // A full gauge rises from world y 0 to 2, some 300 pixels
    assert.ok(full > 280, `life gauge of ${full} rows at the start`);
    let now = full;
    for (const end = Date.now() + 45000; Date.now() < end && now >= full; await sleep(250)) {
      now = lifeGaugeRows(await canvasPixels(page));
    }
    assert.ok(now < full, `the life gauge stayed at ${full} rows`);
  });

  test("Esc ends the loop: the page says so, the picture stays still and keys do nothing more", async () => {
    await page.keyboard.press("Space");
    await page.keyboard.press("Enter");
    assert.ok((await waitUntilShowing(page, kFieldPoints, kPlayingField, 6)) >= 6);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => /has ended/.test(document.getElementById("status").textContent));
    assert.match(await page.$eval("#notice", (n) => (n.hidden ? "" : n.textContent)), /The game has ended/);
    // The notice covers the canvas; the canvas under it no longer changes
    await page.$eval("#notice", (n) => (n.hidden = true));
    const first = await (await page.$("#canvas")).screenshot({ type: "png" });
    await sleep(600);
    const second = await (await page.$("#canvas")).screenshot({ type: "png" });
    assert.ok(Buffer.from(first).equals(Buffer.from(second)), "the canvas still changes after Esc");
    const panel = await page.$eval("#panel", (p) => p.textContent);
    await page.keyboard.press("F3");
    await sleep(300);
    assert.equal(await page.$eval("#panel", (p) => p.textContent), panel);
    assert.deepEqual(errorsOf(seen), []);
  });
});

describe("a picture missing from the preloaded set", () => {
  test("gives the page a clear error naming the file, not a blank canvas", async () => {
    const { page, seen } = await openGame(browser, servers.missing.url);
    await page.waitForFunction(() => !document.getElementById("notice").hidden);
    const notice = await page.$eval("#notice", (n) => [n.className, n.textContent]);
    assert.equal(notice[0], "error");
    assert.match(notice[1], /could not start.*imagens\/mosquito\/01\.tga/);
    assert.match(await page.$eval("#status", (s) => s.textContent), /imagens\/mosquito\/01\.tga/);
    assert.ok(seen.console.some((m) => m.type === "error" && m.text.includes("imagens/mosquito/01.tga")));
    await page.close();
  });
});
