// touch.test.mjs -- the game played by touch at a phone's 390 pixels, in Debian's headless chromium with touch
// emulated and real touch events sent through the DevTools protocol (Input.dispatchTouchEvent): a tap, a
// drag and the held spray give the game the inputs the mouse gives it, recording for recording, and the
// controls under the field are in reach of one thumb.
//   node --test tests/web/touch.test.mjs   (TAVREL_WEB_BUILD names the web build, build-web/ by default)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { browserAndSite, openGame } from "./browser.mjs";

const kPhone = { width: 390, height: 844, hasTouch: true, isMobile: true };

const site = browserAndSite(before, after);

const gameStatus = (page) => page.evaluate(() => JSON.parse(Module.ccall("page_status", "string", [], [])));

// A new game from frame 0 with time stopped, so that two pages play their inputs on the same frames
async function freshStoppedGame(page) {
  await page.evaluate(() => {
    Module.ccall("page_start", null, [], []);
    Module.ccall("page_run", null, ["number"], [0]);
  });
  assert.equal((await gameStatus(page)).frame, 0);
}

// `frames` more frames with time stopped, by the page's own step command: nothing moves the pointer
async function play(page, frames) {
  const end = (await gameStatus(page)).frame + frames;
  await page.evaluate((n) => Module.ccall("page_step", null, ["number"], [n]), frames);
  await page.waitForFunction((e) => JSON.parse(Module.ccall("page_status", "string", [], [])).frame === e,
    { timeout: 30000 }, end);
}

// The recording of the game so far, as the page saves it
async function recording(page) {
  return page.evaluate(() => {
    const error = Module.ccall("page_save_recording", "string", [], []);
    return error !== "" ? error : Module.FS.readFile("/saved.rec", { encoding: "utf8" });
  });
}

// The page point that shows the field's pixel (x, y), in its middle
async function fieldPoint(page, x, y) {
  const box = await (await page.$("#canvas")).boundingBox();
  return { x: box.x + ((x + 0.5) * box.width) / 640, y: box.y + ((y + 0.5) * box.height) / 640 };
}

async function middleOf(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The goal set, dragged and the spray held, each followed by frames: by fingers on a touch screen or by a
// mouse and the Enter key. `hand` does each gesture its own way.
const kGoal = [430, 170];
const kDrag = [[380, 230], [300, 330], [210, 420]];
const kLetGo = [[200, 200], [260, 150]];

async function playGame(page, hand) {
  await freshStoppedGame(page);
  await hand.playPause();
  await play(page, 20);
  await hand.tap(kGoal);
  await play(page, 45);
  await hand.drag(kDrag);
  await play(page, 45);
  await hand.spray(async () => play(page, 30));
  await play(page, 20);
  // A gesture the browser takes back (touchcancel) ends as a mouse's release does
  await hand.drag(kLetGo, { cancelled: true });
  await play(page, 30);
  return recording(page);
}

function fingers(page, cdp) {
  const touch = (type, touchPoints) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints });
  const at = async ([x, y], id = 0) => ({ ...(await fieldPoint(page, x, y)), id });
  return {
    playPause: async () => {
      const p = await middleOf(page, "#touch-play");
      await touch("touchStart", [p]);
      await touch("touchEnd", []);
    },
    tap: async (point) => {
      await touch("touchStart", [await at(point)]);
      await touch("touchEnd", []);
    },
    drag: async ([first, ...rest], { cancelled = false } = {}) => {
      await touch("touchStart", [await at(first)]);
      // A second finger lands, moves and lifts halfway: a mouse has one pointer, so it changes nothing. The
      // protocol takes every finger still down in each event, and lifts one by leaving it out.
      const held = await at(first);
      const other = await at([100, 560], 1);
      await touch("touchStart", [held, other]);
      await touch("touchMove", [held, { ...other, x: other.x + 40 }]);
      await touch("touchMove", [held]);
      for (const point of rest) {
        await touch("touchMove", [await at(point)]);
      }
      await touch(cancelled ? "touchCancel" : "touchEnd", []);
    },
    spray: async (during) => {
      await touch("touchStart", [await middleOf(page, "#touch-spray")]);
      await during();
      await touch("touchEnd", []);
    },
  };
}

function mouse(page) {
  const to = async ([x, y]) => {
    const p = await fieldPoint(page, x, y);
    await page.mouse.move(p.x, p.y);
  };
  return {
    playPause: async () => {
      await to([320, 320]);
      await page.keyboard.press("Enter");
    },
    tap: async (point) => {
      await to(point);
      await page.mouse.down();
      await page.mouse.up();
    },
    drag: async ([first, ...rest]) => {
      await to(first);
      await page.mouse.down();
      for (const point of rest) {
        await to(point);
      }
      await page.mouse.up();
    },
    spray: async (during) => {
      await page.mouse.down({ button: "right" });
      await during();
      await page.mouse.up({ button: "right" });
    },
  };
}

describe("touch at 390 pixels", () => {
  test("a tap, a drag and the held spray give the game the mouse's inputs: the same recording, frame for frame", async () => {
    const touched = (await openGame(site.browser, `${site.server.url}?seed=5&fps=60`, kPhone)).page;
    const byTouch = await playGame(touched, fingers(touched, await touched.createCDPSession()));
    const clicked = (await openGame(site.browser, `${site.server.url}?seed=5&fps=60`, { width: 390, height: 844 })).page;
    const byMouse = await playGame(clicked, mouse(clicked));
    assert.match(byMouse, /^tavrel-lab record/, byMouse);
    // Every gesture reached the game
    const commands = (text) => text.split("\n").filter((l) => l.startsWith("i ")).map((l) => l.split(" ")[2]);
    const given = commands(byTouch);
    for (const command of ["TogglePause", "PressLeft", "DragTo", "PressRight", "ReleaseButton"]) {
      assert.ok(given.includes(command), `no ${command} from touch: ${given.join(" ")}`);
    }
    assert.equal(byTouch, byMouse);
    assert.equal((await gameStatus(touched)).checksum, (await gameStatus(clicked)).checksum);
    await touched.close();
    await clicked.close();
  });

  test("one thumb plays: the controls lie under the field in the first screen, big enough for a finger", async () => {
    const { page } = await openGame(site.browser, `${site.server.url}?seed=2`, kPhone);
    const layout = await page.evaluate(() => ({
      width: document.documentElement.scrollWidth,
      field: document.getElementById("canvas").getBoundingClientRect().toJSON(),
      controls: [...document.querySelectorAll("#touch button")].map((b) => ({ id: b.id, ...b.getBoundingClientRect().toJSON() })),
    }));
    assert.ok(layout.width <= kPhone.width, `the page is ${layout.width} pixels wide`);
    assert.equal(layout.controls.length, 3);
    for (const c of layout.controls) {
      assert.ok(c.width >= 44 && c.height >= 44, `${c.id} is ${c.width} x ${c.height}`);
      assert.ok(c.top >= layout.field.bottom && c.bottom <= kPhone.height && c.right <= kPhone.width,
        `${c.id} spans ${c.left},${c.top} to ${c.right},${c.bottom}`);
    }
    // Play and pause by a tap of the control, which follows the game
    const cdp = await page.createCDPSession();
    const tapControl = async (selector) => {
      const p = await middleOf(page, selector);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [p] });
      await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    };
    const statusIs = (pattern) => page.waitForFunction((source) => new RegExp(source).test(
      document.getElementById("status").textContent), { timeout: 10000 }, pattern.source);
    assert.equal(await page.$eval("#touch-play", (b) => b.textContent), "Play");
    await tapControl("#touch-play");
    await statusIs(/^Playing/);
    await page.waitForFunction(() => document.getElementById("touch-play").textContent === "Pause");
    await tapControl("#touch-play");
    await statusIs(/^Paused/);
    await page.close();
  });
  test("the field stays put under a finger while the status line says more or less", async () => {
    const { page } = await openGame(site.browser, `${site.server.url}?seed=5&fps=60`, kPhone);
    const fieldTop = () => page.evaluate(() => document.getElementById("canvas").getBoundingClientRect().top);
    const statusText = () => page.$eval("#status", (s) => s.textContent);
    const tops = new Map([[await statusText(), await fieldTop()]]);
    await page.evaluate(() => Module.ccall("page_run", null, ["number"], [0]));
    await page.waitForFunction(() => /time stopped/.test(document.getElementById("status").textContent));
    tops.set(await statusText(), await fieldTop());
    await page.evaluate(() => Module.ccall("page_key", null, ["number"], [13]));
    await page.waitForFunction(() => /^Playing/.test(document.getElementById("status").textContent));
    tops.set(await statusText(), await fieldTop());
    assert.equal(tops.size, 3, [...tops.keys()].join(" | "));
    assert.equal(new Set(tops.values()).size, 1, JSON.stringify([...tops]));
    await page.close();
  });
});
