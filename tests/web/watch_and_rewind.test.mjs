// watch_and_rewind.test.mjs -- the page as the lab's inspector, in Debian's headless chromium against tavrel-lab's
// headless runs of the same seeded game: a mosquito clicked on the field is selected (the read-out names it,
// its white ring is drawn around it); time stepped back and forward again gives the world the recording
// holds for each frame; a log line's frame number takes time to that frame; a breakpoint stops time on the
// frame tavrel-lab's --break stops on; the figures of the game are those of the lab's --summary of its replay.
//   node --test tests/web/watch_and_rewind.test.mjs   (TAVREL_WEB_BUILD names the web build, TAVREL_LAB tavrel-lab)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { browserAndSite, canvasPixels, openGame, sleep } from "./browser.mjs";

const kLab = process.env.TAVREL_LAB ?? "build/lab/tavrel-lab";
const kSeed = 5;

const site = browserAndSite(before, after);

const status = (page) => page.evaluate(() => JSON.parse(Module.ccall("page_status", "string", [], [])));

async function waitFrame(page, frame) {
  await page.waitForFunction((end) => JSON.parse(Module.ccall("page_status", "string", [], [])).frame === end,
    { timeout: 60000 }, frame);
  await sleep(300);
}

// A seeded game stopped before its first playing frame: time stopped, then Enter on the field, as the lab's
// idle player presses it before frame 1. The page's frame `start` + k is the lab's frame k.
async function stoppedGame(browser, server) {
  const { page, seen } = await openGame(browser, `${server.url}?seed=${kSeed}&fps=60`);
  await page.click("#stop");
  await page.waitForFunction(() => /time stopped/.test(document.getElementById("status").textContent));
  await sleep(200);
  const start = (await status(page)).frame;
  const box = await (await page.$("#canvas")).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.keyboard.press("Enter");
  return { page, seen, start };
}

async function stepWith(page, id, frames) {
  await page.click("#step-count", { clickCount: 3 });
  await page.keyboard.type(String(frames));
  await page.click(id);
}

// The checksum of each frame of the game so far, from the recording the page saves of it
async function recordedChecksums(page) {
  const text = await page.evaluate(() => {
    const error = Module.ccall("page_save_recording", "string", [], []);
    return error === "" ? new TextDecoder().decode(Module.FS.readFile("/saved.rec")) : `error ${error}`;
  });
  const sums = new Map();
  for (const [, frame, checksum] of text.matchAll(/^f (\d+) \d+ ([0-9a-f]{16})$/gm)) {
    sums.set(Number(frame), checksum);
  }
  assert.ok(sums.size > 0, text.slice(0, 200));
  return sums;
}

// Where the game's camera shows each mosquito (the rings' centres) and each one's id (the labels beside
// them), from the very shapes the overlay draws
async function mosquitoesShown(page) {
  return page.evaluate(() => {
    const tables = JSON.parse(Module.ccall("page_tables", "string", ["number"], [340]));
    const bits = (1 << tables.switches.indexOf("rings")) | (1 << tables.switches.indexOf("ids"));
    const seen = JSON.parse(Module.ccall("page_annotations", "string", ["number", "number"], [bits, -1]));
    const S = tables.shape;
    const v = new Float32Array(Module.HEAPF32.buffer, seen.shapes, seen.count * S.length);
    const rings = [];
    const labels = [];
    for (let at = 0, label = 0; at < v.length; at += S.length) {
      const point = { x: v[at + S.at], y: v[at + S.at + 1], radius: v[at + S.radius], hole: v[at + S.hole] };
      if (v[at + S.kind] === S.ring) {
        rings.push(point);
      } else if (v[at + S.kind] === S.label) {
        labels.push({ ...point, id: Number(seen.labels[label++]) });
      }
    }
    // A label's corner stands up and to the right of its mosquito
    return rings.map((ring) => {
      const nearest = labels.reduce((best, l) =>
        Math.hypot(l.x - ring.x, l.y - ring.y) < Math.hypot(best.x - ring.x, best.y - ring.y) ? l : best);
      return { ...ring, id: nearest.id };
    });
  });
}

// The selected mosquito's ring as the game builds it with every switch off: the only shape there is
async function selectedRing(page) {
  return page.evaluate(() => {
    const tables = JSON.parse(Module.ccall("page_tables", "string", ["number"], [340]));
    const seen = JSON.parse(Module.ccall("page_annotations", "string", ["number", "number"], [0, -1]));
    const S = tables.shape;
    const v = new Float32Array(Module.HEAPF32.buffer, seen.shapes, seen.count * S.length);
    return seen.count === 1 && v[S.kind] === S.ring
      ? { x: v[S.at], y: v[S.at + 1], radius: v[S.radius], hole: v[S.hole] } : null;
  });
}

// How many of 16 points around the middle of a ring are white on the field's screenshot
async function whiteAround(page, ring) {
  const shot = await canvasPixels(page);
  const scale = shot.width / 640;
  const middle = (ring.radius * (1 + ring.hole)) / 2;
  let white = 0;
  for (let i = 0; i < 16; i++) {
    const angle = (i / 16) * 2 * Math.PI;
    const p = shot.at(Math.round((ring.x + middle * Math.cos(angle)) * scale),
      Math.round((ring.y + middle * Math.sin(angle)) * scale));
    white += p.r >= 235 && p.g >= 235 && p.b >= 235 ? 1 : 0;
  }
  return white;
}

function labRun(args) {
  const run = spawnSync(kLab, ["--headless", ...args], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return run;
}

describe("the page inspects a game as the lab does", () => {
  test("select on the field, time back and forward, an event's frame, the figures", async () => {
    const scratch = mkdtempSync(join(tmpdir(), "tavrel-inspect-"));
    try {
      await inspectOneGame(site.browser, site.server, scratch);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  });
  test("each breakpoint stops on the frame tavrel-lab stops on", () => breakpoints(site.browser, site.server));
});

async function inspectOneGame(browser, server, scratch) {
  const frames = 900;
  const { page, seen, start } = await stoppedGame(browser, server);
  await stepWith(page, "#steps", frames);
  await waitFrame(page, start + frames);

  // --- A click on a mosquito selects it: the middle button, as in the lab, or Shift and the left button,
  // which the game never sees (its goal stays)
  const shown = await mosquitoesShown(page);
  const alone = shown.filter((m) => shown.every((o) => o === m || Math.hypot(o.x - m.x, o.y - m.y) > 40) &&
    m.x > 30 && m.x < 610 && m.y > 30 && m.y < 610);
  assert.ok(alone.length >= 2, `two mosquitoes apart from the others: ${JSON.stringify(shown)}`);
  const checksumBefore = (await status(page)).checksum;
  assert.equal(await selectedRing(page), null, "nothing selected at first");
  let previous = null;
  for (const [way, m] of [["middle", alone[0]], ["shift", alone[1]]]) {
    // A few pixels off its centre still picks it; the field measured as it stands now
    const box = await (await page.$("#canvas")).boundingBox();
    const scale = box.width / 640;
    const [x, y] = [box.x + (m.x + 3) * scale, box.y + (m.y - 2) * scale];
    if (way === "middle") {
      await page.mouse.click(x, y, { button: "middle" });
    } else {
      await page.keyboard.down("Shift");
      await page.mouse.click(x, y);
      await page.keyboard.up("Shift");
    }
    await page.waitForFunction((id) => new RegExp(`^#${id} is `).test(document.querySelector("#why .readout")?.textContent ?? ""),
      { timeout: 5000 }, m.id);
    const ring = await selectedRing(page);
    assert.ok(ring !== null && Math.hypot(ring.x - m.x, ring.y - m.y) < 0.5, `${way}: the selected ring at #${m.id}`);
    await sleep(300);
    const white = await whiteAround(page, ring);
    assert.ok(white >= 12, `${way}: the white ring around #${m.id}: ${white} of 16 points`);
    // The one selected before is no longer ringed
    if (previous !== null) {
      const left = await whiteAround(page, previous);
      assert.ok(left < 12, `${way}: the ring left #${alone[0].id}: ${left} of 16 points still white`);
    }
    previous = ring;
    // The lab's read-out: its fields, every way out of its state as its last update tested them
    assert.match(await page.$eval("#why .field", (p) => p.textContent), /^at \(-?\d+\.\d{4}, -?\d+\.\d{4}\)  heading /);
    assert.ok((await page.$$("#why .why")).length >= 1, `${way}: the why-not of #${m.id}`);
  }
  const after = await status(page);
  assert.equal(after.frame, start + frames, "a selection plays no frame");
  const recording = await recordedChecksums(page);
  const saved = await page.evaluate(() => new TextDecoder().decode(Module.FS.readFile("/saved.rec")));
  assert.doesNotMatch(saved, /^i \d+ PressLeft/m, "a Shift click is no input of the game's");
  assert.equal(after.checksum, checksumBefore);

  // --- Back 1 and N frames, and forward again: each frame's world as the recording has it
  const head = start + frames;
  assert.equal(recording.get(head), after.checksum);
  const moves = [
    ["#back", 1, head - 1],
    ["#backs", 250, head - 251],
    ["#steps", 250, head - 1],
    ["#step", 1, head],
  ];
  for (const [button, n, frame] of moves) {
    if (button === "#backs" || button === "#steps") {
      await page.click("#step-count", { clickCount: 3 });
      await page.keyboard.type(String(n));
    }
    await page.click(button);
    await waitFrame(page, frame);
    const now = await status(page);
    assert.equal(now.checksum, recording.get(frame), `${button} ${n}: frame ${frame}'s world`);
    assert.equal(now.past, frame < head, `${button}: in the past`);
  }
  await page.click("#backs");
  await waitFrame(page, head - 250);
  await page.click("#newest");
  await waitFrame(page, head);
  assert.equal((await status(page)).checksum, recording.get(head), "the newest frame again");

  // --- A log line's frame number takes time to its frame; the selection stays
  const lines = await page.$$("#events li[data-kind='0'][data-mosquito]");
  assert.ok(lines.length > 0, "no state change in the log");
  // The oldest shown, well before the newest frame
  const line = lines[lines.length - 1];
  const eventFrame = Number(await line.$eval("button.frame", (b) => b.dataset.frame));
  assert.ok(eventFrame < head, `an event before the newest frame: ${eventFrame}`);
  const selectedBefore = await page.$eval("#why .readout", (r) => r.textContent.split(" ")[0]);
  await (await line.$("button.frame")).click();
  await waitFrame(page, eventFrame);
  assert.equal((await status(page)).checksum, recording.get(eventFrame), "the event's frame");
  assert.match(await page.$eval("#time-where", (p) => p.textContent), new RegExp(`^Frame ${eventFrame} of ${head}, in the past`));
  assert.equal(await page.$eval("#why .readout", (r) => r.textContent.split(" ")[0]), selectedBefore);
  // In the past an intervention, as an input, waits for the newest frame: the page records the game
  const refused = await page.evaluate(() => Module.ccall("page_intervene", "string", ["string"], ["agent 320 320"]));
  assert.match(refused, /waits for the newest frame/);
  assert.equal((await status(page)).checksum, recording.get(eventFrame), "nothing changed in the past");
  await page.click("#newest");
  await waitFrame(page, head);

  // --- The figures are those tavrel-lab's summary gives for the same game: the page's own, replayed
  const summaryPath = join(scratch, "summary.json");
  const savedPath = join(scratch, "page.rec");
  writeFileSync(savedPath, saved);
  labRun(["--replay", savedPath, "--summary", summaryPath]);
  const game = JSON.parse(readFileSync(summaryPath, "utf8")).games[0];
  await page.waitForFunction(() => document.querySelectorAll("#transitions tr").length === 5);
  await sleep(400);
  const table = await page.$$eval("#transitions tr[data-from]", (rows) => Object.fromEntries(rows.map((r) =>
    [r.dataset.from, Object.fromEntries([...r.querySelectorAll("td")].map((td) => [td.dataset.to, td.textContent]))])));
  let moved = 0;
  for (const [from, row] of Object.entries(game.transitions)) {
    for (const [to, count] of Object.entries(row)) {
      assert.equal(table[from][to], String(count), `${from} -> ${to}`);
      moved += count;
    }
  }
  assert.ok(moved >= 5, `the game changed state too seldom to compare: ${moved}`);
  const stays = await page.$$eval("#stays .stay", (blocks) => blocks.map((b) => ({ state: b.dataset.state,
    words: b.querySelector("p").textContent, bins: [...b.querySelectorAll(".bars span")].map((s) => Number(s.dataset.count)) })));
  assert.equal(stays.length, 4);
  for (const stay of stays) {
    const lab = game.stays[stay.state];
    assert.deepEqual(stay.bins, lab.histogram, `${stay.state}'s stays`);
    assert.equal(stay.words, lab.count === 0 ? `${stay.state}: no stay ended yet`
      : `${stay.state}: ${lab.count} stays, mean ${lab.mean_seconds.toFixed(2)} s`);
  }
  assert.deepEqual(seen.errors, []);
  await page.close();
}

async function breakpoints(browser, server) {
  const cases = [
    { name: "the first bite", word: "bite", boxes: ["bite"] },
    { name: "the first birth", word: "birth", boxes: ["birth"] },
    { name: "a mosquito enters lay", word: "enters=lay", boxes: ["entersState"], enters: "lay" },
    { name: "the count of attack crosses 2", word: "count=attack:2", boxes: ["countCrosses"], counted: "attack", threshold: 2 },
  ];
  for (const c of cases) {
    const run = labRun(["--seed", String(kSeed), "--fps", "60", "--frames", "20000", "--break", c.word]);
    const said = /^tavrel-lab: breakpoint at frame (\d+): (.*)$/m.exec(run.stderr);
    assert.ok(said, `${c.name}: the lab did not stop: ${run.stderr}`);
    const labFrame = Number(said[1]);
    const { page, start } = await stoppedGame(browser, server);
    for (const name of c.boxes) {
      await page.click(`#breaks input[data-break="${name}"]`);
    }
    if (c.enters) {
      await page.select("#break-enters", c.enters);
    }
    if (c.counted) {
      await page.select("#break-counted", c.counted);
      await page.click("#break-threshold", { clickCount: 3 });
      await page.keyboard.type(String(c.threshold));
      await page.keyboard.press("Tab");
    }
    // Run, at 60 frames a second of real time, until the breakpoint stops it
    await page.click("#run");
    await page.waitForFunction(() => /^Breakpoint at frame/.test(document.getElementById("time-where").textContent),
      { timeout: 120000 });
    const now = await status(page);
    assert.equal(now.running, false, c.name);
    assert.equal(now.frame - start, labFrame, `${c.name}: the page stopped at its frame ${now.frame}, from ${start}`);
    // The same words for the same event, but for the frame it is numbered by on each side
    assert.equal(/^breakpoint at frame \d+: (.*)$/.exec(now.breakpoint)[1], said[2], c.name);
    await page.close();
  }
}
