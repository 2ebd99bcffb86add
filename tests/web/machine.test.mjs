// machine.test.mjs -- the page's Machine panel in Debian's headless chromium: after a seeded game played
// with the page's own buttons, each box holds the count of its state and each arrow the state changes by
// its row that tavrel-lab's headless run of the same game logs; a line of the event log clicked selects
// its mosquito, whose why-not lists every way out of its state; the states are explained from the rows.
//   node --test tests/web/machine.test.mjs   (TAVREL_WEB_BUILD names the web build, TAVREL_LAB tavrel-lab)
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { kSite, launch, openGame, serve, sleep } from "./browser.mjs";

const kLab = process.env.TAVREL_LAB ?? "build/lab/tavrel-lab";

async function frameShown(page) {
  const text = await page.$eval("#clock", (c) => c.textContent);
  return Number(/frame (\d+) /.exec(text)[1]);
}

test("the diagram's counts follow a seeded game as the lab logs it, and a log line selects a mosquito", async () => {
  const browser = await launch();
  const server = await serve(kSite);
  const scratch = mkdtempSync(join(tmpdir(), "tavrel-machine-"));
  try {
    await diagramFollowsTheGame(browser, server, scratch);
  } finally {
    await browser.close();
    await server.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});

async function diagramFollowsTheGame(browser, server, scratch) {
  const frames = 1500;
  const { page } = await openGame(browser, `${server.url}?seed=5&fps=60`);
  await page.click("#stop");
  await page.waitForFunction(() => /time stopped/.test(document.getElementById("status").textContent));
  await sleep(300);
  const start = await frameShown(page);
  // Enter on the field plays, as the lab's idle player presses it before its first frame
  const box = await (await page.$("#canvas")).boundingBox();
  await page.mouse.move(box.x + 320, box.y + 320);
  await page.keyboard.press("Enter");
  await page.click("#step-count", { clickCount: 3 });
  await page.keyboard.type(String(frames));
  await page.click("#steps");
  await page.waitForFunction((end) => new RegExp(`frame ${end} `).test(document.getElementById("clock").textContent),
    { timeout: 60000 }, start + frames);
  await sleep(600);

  const events = join(scratch, "events.jsonl");
  execFileSync(kLab, ["--headless", "--seed", "5", "--fps", "60", "--frames", String(frames), "--events", events]);
  const byRow = {};
  for (const line of readFileSync(events, "utf8").split("\n").filter((l) => l !== "")) {
    const event = JSON.parse(line);
    if (event.event === "state") {
      byRow[event.row] = (byRow[event.row] ?? 0) + 1;
    }
  }
  assert.ok(Object.keys(byRow).length >= 2, `the lab's game changed state by too few rows: ${JSON.stringify(byRow)}`);
  const arrows = await page.$$eval("#diagram .edge", (edges) =>
    Object.fromEntries(edges.map((e) => [e.dataset.row, Number(e.dataset.game)])));
  assert.ok(Object.keys(arrows).length >= 7, "an arrow per row that changes the state");
  for (const [row, count] of Object.entries(arrows)) {
    assert.equal(count, byRow[row] ?? 0, `arrow ${row}`);
  }
  // The boxes hold the counts the count table shows
  const boxes = await page.$$eval("#diagram .node", (nodes) => nodes.map((n) => [n.dataset.state, Number(n.dataset.count)]));
  const table = await page.$$eval("#count-table tr", (rows) =>
    Object.fromEntries(rows.map((r) => [r.dataset.state, Number(r.querySelector(".count").textContent)])));
  assert.equal(boxes.length, 4);
  for (const [state, count] of boxes) {
    assert.equal(count, table[state], `box ${state}`);
  }

  // A state change in the log selects its mosquito: its box is filled and its why-not says each way out
  const line = await page.$("#events li[data-kind='0'][data-mosquito]");
  assert.ok(line, "no state change in the log");
  await line.click();
  await page.waitForFunction(() => document.querySelectorAll("#why .why").length > 0);
  const why = await page.$$eval("#why .why", (lines) => lines.map((l) => [l.dataset.outcome, l.textContent]));
  const state = await page.$eval("#diagram .node.selected", (n) => n.dataset.state);
  const rowsOfState = await page.$eval(`#explanation div[data-state="${state}"]`, (d) => d.querySelectorAll("li").length);
  assert.equal(why.length, rowsOfState, `every way out of ${state}: ${JSON.stringify(why)}`);
  for (const [outcome, text] of why) {
    assert.ok(outcome === "not tested" ? /not tested this update/.test(text) : /; (held|did not hold)$/.test(text), text);
  }
  assert.match(await page.$eval("#why", (w) => w.textContent), /world units away now/);
  // The explanation reads the rules in use
  assert.match(await page.$eval("#explanation", (e) => e.textContent), /if the agent is within 0\.40, it goes to attack/);
  await page.close();
}
