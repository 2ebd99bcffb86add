// ceiling.test.mjs -- the page at the crowd ceiling, in Debian's headless chromium: a link whose rules breed
// a thousand mosquitoes a frame once froze the tab; the page now stops at the ceiling and says where.
//   node --test tests/web/ceiling.test.mjs   (TAVREL_WEB_BUILD names the web build, build-web/ by default)
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { browserAndSite, openGame, sleep } from "./browser.mjs";

const site = browserAndSite(before, after);

// Every mosquito lays at once wherever it is, a thousand puddles at a time, from the largest crowd a game
// may start with: a thousand births a frame, each frame costing the square of the crowd
const kBreeding = "claimReach=4&layTime=0&cooldownAfterLay=0&pocasAtStart=1000&mosquitoesAtStart=10000&detection=0";
const kWords = /^Crowd ceiling: frame (\d+) left (\d+) mosquitoes \(the ceiling is (\d+)\); the run stops there$/;

test("a link whose rules breed without end stops at the crowd ceiling, says where, and plays no frame after it", async () => {
  const { page } = await openGame(site.browser, `${site.server.url}?fps=60&${kBreeding}`);
  const box = await (await page.$("#canvas")).boundingBox();
  await page.mouse.move(box.x + 320, box.y + 320);
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => /^Crowd ceiling/.test(document.getElementById("status").textContent),
    { timeout: 240000 });
  const said = await page.$eval("#status", (s) => s.textContent);
  const match = kWords.exec(said);
  assert.ok(match, said);
  const [frame, crowd, ceiling] = match.slice(1).map(Number);
  // The first frame at the ceiling: past it by less than one frame's births, one a puddle
  assert.ok(crowd >= ceiling && crowd < ceiling + 1000, said);
  assert.equal(await page.$eval("#status", (s) => s.dataset.kind), "error");
  // Neither Run nor a step plays on from there
  const clockFrame = async () => Number(/frame (\d+) /.exec(await page.$eval("#clock", (c) => c.textContent))[1]);
  assert.equal(await clockFrame(), frame);
  await page.click("#run");
  await page.click("#step");
  await sleep(500);
  assert.equal(await clockFrame(), frame);
  assert.equal(await page.$eval("#status", (s) => s.textContent), said);
  await page.close();
});
