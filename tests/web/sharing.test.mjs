// sharing.test.mjs -- the page's panels and what it shares with the lab, in Debian's headless chromium with
// real clicks, keys and file choices: a link's seed, rules and rows switched off open the lab's world (checksums compared with
// tavrel-lab's headless run), recordings go from the lab to the page and back, the status line follows the
// game, every failure names what failed, and the layout holds from a phone's width to a wide screen.
//   node --test tests/web/sharing.test.mjs   (TAVREL_WEB_BUILD names the web build, TAVREL_LAB tavrel-lab)
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { kSite, launch, openGame, serve, sleep } from "./browser.mjs";

const kLab = process.env.TAVREL_LAB ?? "build/lab/tavrel-lab";

let browser;
let server;
let scratch;

before(async () => {
  browser = await launch();
  server = await serve(kSite);
  scratch = mkdtempSync(join(tmpdir(), "tavrel-web-"));
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// tavrel-lab's headless run: its summary line's checksum and frame count
function lab(...args) {
  const out = execFileSync(kLab, ["--headless", ...args], { encoding: "utf8" });
  const match = /^frames (\d+) checksum ([0-9a-f]{16}) /m.exec(out);
  assert.ok(match, `no summary from tavrel-lab ${args.join(" ")}: ${out}`);
  return { frame: Number(match[1]), checksum: match[2] };
}

// Saves the game on the page as a recording and waits for chromium to put it in `downloads`: the names there
async function savedRecordings(page, downloads) {
  await page.click("#save-recording");
  await page.waitForFunction(() => /^Saved /.test(document.getElementById("share-message").textContent));
  let files = [];
  for (const end = Date.now() + 10000; Date.now() < end && files.length === 0; await sleep(100)) {
    files = existsSync(downloads) ? readdirSync(downloads).filter((f) => f.endsWith(".rec")) : [];
  }
  return files;
}

// The page's clock line: the frame and the world's checksum
async function clock(page) {
  const text = await page.$eval("#clock", (c) => c.textContent);
  const match = /frame (\d+) .* world ([0-9a-f]{16})/.exec(text);
  assert.ok(match, `clock line: ${text}`);
  return { frame: Number(match[1]), checksum: match[2] };
}

// The clock once time has stopped and the panel has caught up with it
async function stoppedClock(page) {
  await page.waitForFunction(() => /time stopped/.test(document.getElementById("status").textContent));
  await sleep(300);
  return clock(page);
}

async function statusOf(page) {
  return page.$eval("#status", (s) => s.textContent);
}

async function waitForStatus(page, pattern, ms = 20000) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById("status").textContent),
    { timeout: ms }, pattern.source);
  return statusOf(page);
}

// A key for the game: the pointer over the field, as a player's would be
async function gameKey(page, key) {
  const box = await (await page.$("#canvas")).boundingBox();
  await page.mouse.move(box.x + 320, box.y + 320);
  await page.keyboard.press(key);
}

// Stops time, then plays `frames` frames from where it stands with the page's own "N frames"
async function stepFrames(page, frames) {
  const start = (await stoppedClock(page)).frame;
  await page.click("#step-count", { clickCount: 3 });
  await page.keyboard.type(String(frames));
  await page.click("#steps");
  await page.waitForFunction((end) => new RegExp(`frame ${end} `).test(document.getElementById("clock").textContent),
    { timeout: 60000 }, start + frames);
  return clock(page);
}

// A page opened on seed 7 at 60 fps by `rule` plays 600 frames after Enter to the world tavrel-lab's idle
// player leaves by that rule, another than the game's rules leave
async function playsTheLabsWorld(page, rule) {
  await page.click("#stop");
  const stopped = await stoppedClock(page);
  // The lab's idle player presses Enter before its first frame; here it comes before the first one after
  // the paused frames, which change nothing of the world
  await gameKey(page, "Enter");
  const played = await stepFrames(page, 600);
  assert.equal(played.frame, stopped.frame + 600);
  const withRule = lab("--seed", "7", "--fps", "60", "--frames", "600", "--rule", rule);
  const withGameRules = lab("--seed", "7", "--fps", "60", "--frames", "600");
  assert.equal(played.checksum, withRule.checksum, `the page's world is not the lab's with ${rule}`);
  assert.notEqual(withRule.checksum, withGameRules.checksum, `${rule} changed nothing in 600 frames`);
}

describe("a link opens the lab's game", () => {
  test("a seed and a rule in the address give the world tavrel-lab gives with them, checksum for checksum", async () => {
    const { page } = await openGame(browser, `${server.url}?seed=7&detection=0.6&fps=60`);
    await playsTheLabsWorld(page, "detection=0.6");
    // The panel shows the changed rule, and the link on the page is the link that was opened
    assert.equal(await page.$eval("#rule-detection", (i) => i.value), "0.6");
    assert.ok(await page.$eval('.rule[data-rule="detection"]', (r) => r.classList.contains("changed")));
    const link = new URL(await page.$eval("#link", (l) => l.value));
    assert.deepEqual([...link.searchParams], [["seed", "7"], ["fps", "60"], ["detection", "0.6"]]);
    // The causes are told by the rules in use
    assert.ok((await page.$eval("#events", (e) => e.textContent)).includes("within 0.6"));
    await page.close();
  });

  test("a value no float holds, or minus zero, is taken as the rule holds it, and linked so", async () => {
    const { page } = await openGame(browser, `${server.url}?seed=3&newbornOffset=-0`);
    await page.click("#rule-topSpeed", { clickCount: 3 });
    await page.keyboard.type("0.01");
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => document.getElementById("link").value.includes("topSpeed=0.01"));
    assert.equal(await page.$eval("#rule-message", (m) => m.textContent), "");
    const link = new URL(await page.$eval("#link", (l) => l.value));
    assert.deepEqual([...link.searchParams], [["seed", "3"], ["topSpeed", "0.01"], ["newbornOffset", "0"]]);
    await page.close();
  });

  test("a rule typed into the panel goes into the link, and its reset takes it out", async () => {
    const { page } = await openGame(browser, `${server.url}?seed=3`);
    await page.click("#rule-biteRange", { clickCount: 3 });
    await page.keyboard.type("0.35");
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => document.getElementById("link").value.includes("biteRange=0.35"));
    // A value out of bounds is refused and said, the rule left as it was
    await page.click("#rule-biteRange", { clickCount: 3 });
    await page.keyboard.type("40");
    await page.keyboard.press("Tab");
    assert.match(await page.$eval("#rule-message", (m) => m.textContent), /biteRange=40: a number from 0 to 4 world units/);
    assert.equal(await page.$eval("#rule-biteRange", (i) => i.value), "0.35");
    await page.click('.rule[data-rule="biteRange"] .reset');
    await page.waitForFunction(() => !document.getElementById("link").value.includes("biteRange"));
    assert.equal(new URL(await page.$eval("#link", (l) => l.value)).search, "?seed=3");
    await page.close();
  });

  test("a row switched off by a click in the panel goes into the link, which opens the lab's world with it off", async () => {
    const first = await openGame(browser, `${server.url}?seed=7&fps=60`);
    await first.page.click('[id="row.attack-bites"]');
    await first.page.waitForFunction(() => document.getElementById("link").value.includes("row.attack-bites=off"));
    const link = new URL(await first.page.$eval("#link", (l) => l.value));
    assert.deepEqual([...link.searchParams], [["seed", "7"], ["fps", "60"], ["row.attack-bites", "off"]]);
    // The diagram shows the row switched off: its arrow dashed, its tag saying so
    await first.page.waitForFunction(() => document.querySelector('#diagram .edge[data-row="attack-bites"]').classList.contains("off"));
    const edge = await first.page.$eval('#diagram .edge[data-row="attack-bites"]', (g) =>
      ({ dash: getComputedStyle(g.querySelector(".arrow")).strokeDasharray, tag: g.querySelector(".rate").textContent }));
    assert.notEqual(edge.dash, "none");
    assert.equal(edge.tag, "off");
    await first.page.close();

    const { page } = await openGame(browser, link.href);
    assert.equal(await page.$eval('[id="row.attack-bites"]', (b) => b.checked), false);
    assert.ok(await page.$eval('.row-switch[data-rule="row.attack-bites"]', (r) => r.classList.contains("changed")));
    await playsTheLabsWorld(page, "row.attack-bites=off");
    await page.close();
  });
});

describe("recordings between the lab and the page", () => {
  test("a game the lab recorded replays in the page, every frame checked, and a changed one is caught", async () => {
    const recording = join(scratch, "hunter.rec");
    const recorded = lab("--seed", "11", "--frames", "400", "--player", "hunter", "--record", recording);
    const { page } = await openGame(browser, server.url);
    await (await page.$("#open-recording")).uploadFile(recording);
    const over = await waitForStatus(page, /Replay of hunter\.rec over/, 60000);
    assert.match(over, /all 400 frames gave the recorded world, to the bit/);
    assert.equal((await clock(page)).checksum, recorded.checksum);

    // The same game with one frame's checksum changed: the page stops there and says so
    const lines = readFileSync(recording, "utf8").split("\n");
    const at = lines.findIndex((line) => line.startsWith("f 250 "));
    const words = lines[at].split(" ");
    words[3] = words[3] === "0000000000000000" ? "0000000000000001" : "0000000000000000";
    lines[at] = words.join(" ");
    const changed = join(scratch, "changed.rec");
    writeFileSync(changed, lines.join("\n"));
    await (await page.$("#open-recording")).uploadFile(changed);
    const diverged = await waitForStatus(page, /diverges/, 60000);
    assert.match(diverged, /changed\.rec: the replay diverges at frame 250: the world's checksum is [0-9a-f]{16}, the recording has 0{15}[01]/);
    assert.equal((await clock(page)).frame, 250);
    await page.close();
  });

  test("a game played in the page, at its measured rate, saved and replayed by tavrel-lab to the bit", async () => {
    const downloads = join(scratch, "downloads");
    const { page } = await openGame(browser, `${server.url}?seed=5`);
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await gameKey(page, "Enter");
    const box = await (await page.$("#canvas")).boundingBox();
    await page.mouse.click(box.x + 500, box.y + 150);
    await sleep(700);
    await page.mouse.click(box.x + 150, box.y + 480);
    await page.mouse.down({ button: "right" });
    await sleep(500);
    await page.mouse.up({ button: "right" });
    await sleep(300);
    await page.click("#stop");
    const shown = await stoppedClock(page);
    const files = await savedRecordings(page, downloads);
    assert.deepEqual(files, [`tavrel-seed5-frame${shown.frame}.rec`]);
    const replayed = lab("--replay", join(downloads, files[0]));
    assert.deepEqual(replayed, shown);
    // More than one rate went into it: the meter measured, and the recording kept each frame's
    const rates = new Set(readFileSync(join(downloads, files[0]), "utf8").split("\n")
      .filter((l) => l.startsWith("f ")).map((l) => l.split(" ")[2]));
    assert.ok(rates.size > 1, `one rate only: ${[...rates]}`);
    await page.close();
  });

  test("a game played by changed rules, one of them changed mid-game, saved and replayed by tavrel-lab to the bit", async () => {
    const downloads = join(scratch, "what-if-downloads");
    const { page } = await openGame(browser, `${server.url}?seed=6&fps=60&detection=0.7`);
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await gameKey(page, "Enter");
    await sleep(400);
    // The panel's change reaches the game at the next frame, and the recording keeps it there
    await page.click("#rule-biteTime", { clickCount: 3 });
    await page.keyboard.type("2");
    await page.keyboard.press("Tab");
    await page.waitForFunction(() => document.getElementById("link").value.includes("biteTime=2"));
    await sleep(400);
    await page.click("#stop");
    const shown = await stoppedClock(page);
    const files = await savedRecordings(page, downloads);
    assert.equal(files.length, 1);
    const text = readFileSync(join(downloads, files[0]), "utf8");
    assert.match(text, /^rule detection 0\.7$/m, "the starting rule");
    assert.match(text, /^r \d+ biteTime 2$/m, "the change made during the game");
    assert.deepEqual(lab("--replay", join(downloads, files[0])), shown);
    await page.close();
  });
});

describe("what the page says stays true", () => {
  test("a replayed recording's copied link opens its game: its seed, rate and rules, to its checksum", async () => {
    const recording = join(scratch, "seven.rec");
    const recorded = lab("--seed", "7", "--fps", "60", "--frames", "300", "--rule", "detection=0.6", "--record", recording);
    const { page } = await openGame(browser, `${server.url}?seed=1`);
    await browser.defaultBrowserContext().overridePermissions(new URL(server.url).origin,
      ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    await (await page.$("#open-recording")).uploadFile(recording);
    await waitForStatus(page, /Replay of seven\.rec over: all 300 frames/, 60000);
    // The panel shows the rules the replay plays by, and the status line names them
    assert.equal(await page.$eval("#rule-detection", (i) => i.value), "0.6");
    assert.match(await statusOf(page), /rules changed: detection 0\.6 \(game's 0\.4\)/);
    await page.click("#copy-link");
    await page.waitForFunction(() => /clipboard/.test(document.getElementById("share-message").textContent));
    assert.equal(await page.$eval("#share-message", (m) => m.textContent), "The link is on the clipboard.");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.deepEqual([...new URL(copied).searchParams], [["seed", "7"], ["fps", "60"], ["detection", "0.6"]]);
    await page.close();

    // The link played as the lab's idle player played the recording: Enter, then its 300 frames
    const linked = (await openGame(browser, copied)).page;
    await linked.click("#stop");
    await stoppedClock(linked);
    await gameKey(linked, "Enter");
    assert.equal((await stepFrames(linked, 300)).checksum, recorded.checksum);
    await linked.close();
  });

  test("each message replaces the last: a refusal after a divergence, a second refusal after the first", async () => {
    const recording = join(scratch, "short.rec");
    lab("--seed", "4", "--frames", "60", "--player", "hunter", "--record", recording);
    const lines = readFileSync(recording, "utf8").split("\n");
    const at = lines.findIndex((l) => l.startsWith("f 20 "));
    lines[at] = lines[at].replace(/[0-9a-f]{16}$/, "0123456789abcdef");
    const changed = join(scratch, "changed.rec");
    writeFileSync(changed, lines.join("\n"));
    const { page } = await openGame(browser, `${server.url}?fps=60`);
    const said = () => page.evaluate(() => ["status", "share-message"].map((id) => {
      const e = document.getElementById(id);
      return { text: e.textContent, kind: e.dataset.kind };
    }));
    await (await page.$("#open-recording")).uploadFile(changed);
    const diverged = await waitForStatus(page, /the replay diverges at frame 20/);
    // The divergence replaces "Replaying": nothing green says the replay plays on
    await page.waitForFunction(() => /diverges/.test(document.getElementById("share-message").textContent));
    assert.deepEqual(await said(), [{ text: diverged, kind: "error" }, { text: diverged, kind: "" }]);
    const refusals = [
      ["notes.rec", "shopping list\n", /^Nothing replays: notes\.rec:1: not a lab recording/],
      ["seedless.rec", "tavrel-lab record 1\nf 1 60 0123456789abcdef\nend 1\n", /^Nothing replays: seedless\.rec:2: a frame before the seed/],
    ];
    for (const [name, text, message] of refusals) {
      writeFileSync(join(scratch, name), text);
      await (await page.$("#open-recording")).uploadFile(join(scratch, name));
      await page.waitForFunction((n) => document.getElementById("status").textContent.includes(n), {}, name);
      const [status, share] = await said();
      assert.match(status.text, message);
      assert.deepEqual([status, share], [{ text: status.text, kind: "error" }, { text: status.text, kind: "" }]);
    }
    await page.close();
  });

  test("the status line names the rules a link changed", async () => {
    const { page } = await openGame(browser, `${server.url}?seed=3&biteTime=2&detection=0.6`);
    assert.match(await statusOf(page), /^Paused.* · rules changed: detection 0\.6 \(game's 0\.4\), biteTime 2 \(game's 10\)$/);
    await page.close();
  });
});

describe("the status line says what the game is doing", () => {
  test("paused, playing, time stopped, victory, game over and ended, each in its words", async () => {
    const { page } = await openGame(browser, `${server.url}?fps=60`);
    assert.match(await statusOf(page), /^Paused/);
    await gameKey(page, "Enter");
    await waitForStatus(page, /^Playing$/);
    await page.click("#stop");
    await waitForStatus(page, /^Playing · time stopped at frame \d+$/);
    await page.click("#run");
    await gameKey(page, "Escape");
    await waitForStatus(page, /has ended/);
    await page.close();

    // Rules that end a game at once: a spray that reaches the whole field, and a bite that kills
    const won = (await openGame(browser, `${server.url}?fps=60&sprayReach=4&sprayDamage=100000`)).page;
    await gameKey(won, "Enter");
    await won.mouse.down({ button: "right" });
    await waitForStatus(won, /^Victory/);
    await won.mouse.up({ button: "right" });
    await won.close();
    const lost = (await openGame(browser, `${server.url}?fps=60&detection=4&biteRange=4&biteTime=0&bite=1000`)).page;
    await gameKey(lost, "Enter");
    await waitForStatus(lost, /^Game over/);
    await lost.close();
  });
});

describe("every failure names what failed", () => {
  const site = (file) => readFileSync(join(kSite, file));
  const cases = [
    ["pictures.data missing", { "/pictures.data": null }, /pictures\.data could not be loaded: the server answered 404/],
    ["pictures.js missing", { "/pictures.js": null }, /pictures\.js could not be loaded: the server answered 404/],
    ["tavrel.js missing", { "/tavrel.js": null }, /tavrel\.js could not be loaded: the server answered 404/],
    ["tavrel.wasm missing", { "/tavrel.wasm": null }, /tavrel\.wasm could not be loaded: the server answered 404/],
    ["the picture package cut short", () => ({ "/pictures.data": site("pictures.data").subarray(0, 5000) }),
      /pictures\.data is 5000 bytes where pictures\.js expects \d+: the picture package is cut short/],
    ["tavrel.wasm cut short", () => ({ "/tavrel.wasm": site("tavrel.wasm").subarray(0, 5000) }),
      /tavrel\.wasm could not be started/],
    ["tavrel.js cut short", () => ({ "/tavrel.js": site("tavrel.js").subarray(0, 5000) }), /tavrel\.js could not be run/],
  ];
  for (const [what, replace, message] of cases) {
    test(`${what}: the page says which file and why`, async () => {
      const broken = await serve(kSite, null, typeof replace === "function" ? replace() : replace);
      const { page } = await openGame(browser, broken.url);
      assert.equal(await page.evaluate(() => document.body.dataset.page), "failed");
      const notice = await page.$eval("#notice", (n) => [n.hidden, n.className, n.textContent]);
      assert.deepEqual(notice.slice(0, 2), [false, "error"]);
      assert.match(notice[2], message);
      assert.match(await statusOf(page), message);
      await page.close();
      await broken.close();
    });
  }

  const addresses = [
    ["?detection=9", /detection=9: a number from 0 to 4 world units/],
    ["?mosquitoesAtStart=2.5", /mosquitoesAtStart=2\.5: a whole number from 0 to 10000 mosquitoes/],
    ["?detection=0.4x", /detection=0\.4x: not a number/],
    ["?seed=-1", /seed=-1: the seed is a whole number from 0 to 4294967295/],
    ["?seed=7&seed=8", /seed is given twice/],
    ["?fps=0", /fps=0: a fixed rate is a whole number of frames per second from 1 to 100000\b/],
    ["?detecton=0.6", /'detecton' is nothing the page knows/],
    // Nothing after a NUL is dropped unseen, and what would not show is shown
    ["?seed=5%00junk", /seed=5%00junk: a NUL \(%00\) is no part of a name or value/],
    ["?detection=0.8%00junk", /detection=0\.8%00junk: a NUL/],
    ["?detection=0.8%0D", /detection=0\.8\\r: not a number/],
    ["?%EF%BB%BFseed=5", /'<U\+FEFF>seed' is nothing the page knows/],
    // One number, one text
    ["?seed=000000000000000000005", /seed=000000000000000000005: the seed is a whole number/],
    ["?mosquitoesAtStart=007", /mosquitoesAtStart=007: a number is written without leading zeros/],
    ["?detection=1e999", /detection=1e999: a number from 0 to 4 world units/],
    // The rows' switches
    ["?row.lay-waits=off", /'row\.lay-waits' is no switch of the machine's rows/],
    ["?row.attack-bites=0", /row\.attack-bites=0: a row is on or off/],
  ];
  test("a bad address parameter says what is wrong, and nothing plays", async () => {
    for (const [query, message] of addresses) {
      const { page } = await openGame(browser, server.url + query);
      assert.equal(await page.evaluate(() => document.body.dataset.page), "failed", query);
      assert.match(await page.$eval("#notice", (n) => n.textContent), message, query);
      assert.match(await page.$eval("#notice a", (a) => a.getAttribute("href")), /^\/$/);
      // No game started: the clock never showed a frame
      assert.equal(await page.$eval("#clock", (c) => c.textContent), "", query);
      await page.close();
    }
  });

  test("a bad recording file is refused with its line and reason, and the game on screen plays on", async () => {
    const { page } = await openGame(browser, `${server.url}?fps=60`);
    const bad = [
      ["notes.rec", "shopping list\n", /notes\.rec:1: not a lab recording/],
      ["seedless.rec", "tavrel-lab record 1\nf 1 60 0123456789abcdef\nend 1\n", /seedless\.rec:2: a frame before the seed/],
      ["frame.rec", "tavrel-lab record 1\nseed 3\nf 2 60 0123456789abcdef\nend 1\n", /frame\.rec:3: frame 2 where frame 1 comes next/],
    ];
    for (const [name, text, message] of bad) {
      const file = join(scratch, name);
      writeFileSync(file, text);
      const before = (await clock(page)).frame;
      await (await page.$("#open-recording")).uploadFile(file);
      await page.waitForFunction(() => /Nothing replays/.test(document.getElementById("share-message").textContent));
      assert.match(await page.$eval("#share-message", (m) => m.textContent), message);
      // Time goes on: a later frame shows, however slowly a loaded machine draws it
      await page.waitForFunction(
        (b) => Number((/frame (\d+)/.exec(document.getElementById("clock").textContent) || [])[1]) > b,
        { timeout: 20000 },
        before,
      );
      assert.doesNotMatch(await statusOf(page), /Replay/);
      await page.$eval("#share-message", (m) => (m.textContent = ""));
    }
    // A file cut short is no error: it replays to its last whole frame, as in the lab, and the page says so
    const recording = join(scratch, "whole.rec");
    lab("--seed", "4", "--frames", "50", "--player", "hunter", "--record", recording);
    const text = readFileSync(recording, "utf8");
    const cut = join(scratch, "cut.rec");
    writeFileSync(cut, text.slice(0, text.indexOf("f 31 ")));
    // Its 30 frames may be over before a loaded machine looks, and the replay's end is the next message:
    // every text the message takes is kept as it is said
    await page.$eval("#share-message", (m) => {
      window.saidInShare = [];
      new MutationObserver(() => window.saidInShare.push(m.textContent)).observe(m, { childList: true, characterData: true, subtree: true });
    });
    await (await page.$("#open-recording")).uploadFile(cut);
    await page.waitForFunction(() => window.saidInShare.some((text) => /^Replaying/.test(text)));
    assert.match((await page.evaluate(() => window.saidInShare)).find((text) => /^Replaying/.test(text)),
      /cut short, it replays to its last whole frame, 30/);
    await waitForStatus(page, /Replay of cut\.rec over: all 30 frames gave the recorded world/);
    await page.close();
  });

});

describe("the layout from a phone to a wide screen", () => {
  for (const width of [390, 800, 1040, 1400]) {
    test(`at ${width} pixels wide the field is whole and square and every panel readable`, async () => {
      const { page } = await openGame(browser, server.url, { width, height: 900 });
      const layout = await page.evaluate(() => {
        const box = (e) => e.getBoundingClientRect().toJSON();
        return {
          scrollWidth: document.documentElement.scrollWidth,
          field: box(document.getElementById("canvas")),
          panels: [...document.querySelectorAll(".panel:not([hidden])")].map((p) => ({ id: p.id, ...box(p) })),
        };
      });
      assert.ok(layout.scrollWidth <= width, `the page is ${layout.scrollWidth} pixels wide`);
      const { field } = layout;
      assert.ok(field.left >= 0 && field.right <= width, `the field spans ${field.left} to ${field.right}`);
      assert.equal(Math.round(field.width), Math.round(field.height));
      assert.ok(field.width >= Math.min(640, width - 40), `the field is only ${field.width} wide`);
      for (const panel of layout.panels) {
        assert.ok(panel.width >= 300 && panel.right <= width, `${panel.id}: ${panel.width} wide, to ${panel.right}`);
        // Beside the field or below it, never over it
        assert.ok(panel.left >= field.right || panel.top >= field.bottom, `${panel.id} overlaps the field`);
      }
      await page.close();
    });
  }

  for (const [width, height] of [[1040, 760], [1400, 900]]) {
    test(`at ${width} pixels the field and its controls stay in view while the rules panel scrolls`, async () => {
      const { page } = await openGame(browser, server.url, { width, height });
      const inView = async () => page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const field = box("canvas");
        return { scrolled: window.scrollY, field: field.toJSON(), touch: box("touch").bottom,
          whole: field.top >= 0 && box("touch").bottom <= window.innerHeight && field.width >= 320 };
      });
      await page.$eval("#rule-list", (list) => list.scrollIntoView({ block: "center" }));
      const box = await (await page.$("#rule-list")).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel({ deltaY: 600 });
      await page.waitForFunction(() => document.getElementById("rule-list").scrollTop > 0);
      const seen = await inView();
      assert.ok(seen.scrolled > 0, "the page did not scroll to the rules");
      assert.ok(seen.whole, `the field spans ${JSON.stringify(seen.field)}, its controls end at ${seen.touch}`);
      // Down to the page's end, and the field still there
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      assert.ok((await inView()).whole);
      await page.close();
    });
  }
});

describe("the rules panel", () => {
  test("a filter finds a rule by its name and by a word of its meaning", async () => {
    const { page } = await openGame(browser, server.url, { width: 1400, height: 900 });
    const shown = () => page.$$eval(".rule:not([hidden])", (rows) => rows.map((r) => r.dataset.rule));
    const cases = [
      ["detection", ["detection"]],
      ["attacks", ["detection"]],
      ["Wandering ATTACKS", ["detection"]],
      ["bite range", ["biteRange"]],
      ["spray drain", ["sprayDrain"]],
      ["xyzzy", []],
    ];
    for (const [typed, rules] of cases) {
      await page.click("#rule-filter", { clickCount: 3 });
      await page.keyboard.type(typed);
      assert.deepEqual(await shown(), rules, typed);
    }
    assert.equal(await page.$eval("#rule-matches", (m) => m.textContent), "no rule matches");
    await page.click("#rule-filter", { clickCount: 3 });
    await page.keyboard.press("Backspace");
    assert.equal((await shown()).length, await page.$$eval(".rule", (rows) => rows.length));
    await page.close();
  });

  test("the rules changed come first and marked, and go back to their place once reset", async () => {
    const { page } = await openGame(browser, `${server.url}?biteTime=2&detection=0.6`, { width: 1400, height: 900 });
    const order = () => page.$$eval(".rule", (rows) => rows.map((r) => [r.dataset.rule, r.classList.contains("changed")]));
    const table = await page.evaluate(() => JSON.parse(Module.ccall("page_tables", "string", ["number"], [340]))
      .rules.map((r) => r.name));
    const unchanged = (...changed) => table.filter((n) => !changed.includes(n)).map((n) => [n, false]);
    assert.deepEqual(await order(), [["detection", true], ["biteTime", true], ...unchanged("detection", "biteTime")]);
    await page.click('.rule[data-rule="detection"] .reset');
    assert.deepEqual(await order(), [["biteTime", true], ...unchanged("biteTime")]);
    // A rule typed in joins them
    await page.click("#rule-bite", { clickCount: 3 });
    await page.keyboard.type("7");
    await page.keyboard.press("Enter");
    assert.deepEqual((await order()).slice(0, 2), [["biteTime", true], ["bite", true]]);
    await page.close();
  });
});

describe("interventions between the lab and the page", () => {
  test("a game the lab played with a script of interventions replays in the page to its checksum", async () => {
    const script = join(scratch, "hand.txt");
    writeFileSync(script, "90 force 3 flee\n120 remove 2\n150 add 320 200\n180 agent 100 500\n");
    const recording = join(scratch, "hand.rec");
    const recorded = lab("--seed", "3", "--frames", "400", "--player", "hunter", "--interventions", script,
      "--record", recording);
    assert.notDeepEqual(recorded, lab("--seed", "3", "--frames", "400", "--player", "hunter"),
      "the interventions changed nothing");
    const { page } = await openGame(browser, server.url);
    await (await page.$("#open-recording")).uploadFile(recording);
    const over = await waitForStatus(page, /Replay of hand\.rec over/, 60000);
    assert.match(over, /all 400 frames gave the recorded world, to the bit/);
    assert.equal((await clock(page)).checksum, recorded.checksum);
    await page.close();
  });

  test("made in the page's panel by real clicks, they are recorded and tavrel-lab replays the game to the bit", async () => {
    const downloads = join(scratch, "hand-downloads");
    const { page } = await openGame(browser, `${server.url}?seed=5&fps=60`);
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await gameKey(page, "Enter");
    await page.waitForFunction(() => document.querySelector("#events li[data-mosquito]") !== null, { timeout: 20000 });
    await page.click("#stop");
    await stoppedClock(page);
    // The newest line of the log that names a mosquito selects it; the panel's buttons act on it
    const id = await page.$eval("#events li[data-mosquito]", (line) => line.dataset.mosquito);
    await page.click("#events li[data-mosquito]");
    const next = (await clock(page)).frame + 1;
    await page.click("#hand-remove");
    await page.waitForFunction(() => /^Made before the next frame: remove selected/.test(
      document.getElementById("hand-message").textContent));
    // Armed, the field's next left click is the intervention's; the panel may have scrolled the field away
    const armedClick = async (mode, px, py) => {
      await page.click(`#hand [data-arm="${mode}"]`);
      const field = await page.$("#canvas");
      await field.scrollIntoView();
      const box = await field.boundingBox();
      await page.mouse.click(box.x + px + 0.5, box.y + py + 0.5);
    };
    await armedClick("add", 100, 540);
    await armedClick("agent", 600, 100);
    // What the world refuses is said, and changes nothing
    await page.type("#hand-words", `remove ${id}`);
    await page.keyboard.press("Enter");
    await page.waitForFunction((gone) => document.getElementById("hand-message").textContent.includes(
      `there is no mosquito #${gone}`), {}, id);
    const shown = await stepFrames(page, 30);
    const files = await savedRecordings(page, downloads);
    assert.equal(files.length, 1);
    const text = readFileSync(join(downloads, files[0]), "utf8");
    assert.match(text, new RegExp(`^x ${next} remove ${id}\nx ${next} add 100 540\nx ${next} agent 600 100$`, "m"));
    assert.doesNotMatch(text, /PressLeft 100 540|PressLeft 600 100/, "an armed click reached the game");
    assert.deepEqual(lab("--replay", join(downloads, files[0])), shown);
    await page.close();
  });
});
