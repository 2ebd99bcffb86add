// web_bench.mjs -- the web build measured in Debian's headless chromium: the frame rate the page's own F3
// reports while playing its default world (once per screen refresh, and unpaced, frames back to back as the
// desktop's idle loop runs them), unpaced on a seeded world with every panel open and every annotation drawn
// over the field and with none of either, and every byte the page transfers to start. Prints one JSON line.
//   node bench/web_bench.mjs [readings]   (TAVREL_WEB_BUILD names the web build, build-web/ by default)
import { kSite, launch, openGame, serve, sleep } from "../tests/web/browser.mjs";

const readings = Number(process.argv[2] ?? 4);

// Plays, waits for the meter to settle, then reads "FPS: n" through F3 once a second. `panels`: "as opened"
// leaves the page as it opens; "all" opens every panel and turns every annotation on, with breakpoints that
// are tested after every frame but never stop time (a mosquito entering a state, only the selected one when
// none is; a count crossing more than the crowd ceiling); "none" closes every panel first, so the page fills
// none of them, and draws no annotation
async function frameRates(browser, url, panels = "as opened") {
  const { page } = await openGame(browser, url);
  if (panels === "all") {
    await page.$$eval("details.panel", (all) => all.forEach((panel) => (panel.open = true)));
    await page.click("#annotations-all");
    for (const name of ["entersState", "selectedOnly", "countCrosses"]) {
      await page.click(`#breaks input[data-break="${name}"]`);
    }
    await page.click("#break-threshold", { clickCount: 3 });
    await page.keyboard.type("1000000");
    // Leaving the field sets it, and gives the keys back to the game
    await page.$eval("#break-threshold", (field) => field.blur());
  } else if (panels === "none") {
    await page.$$eval("details.panel", (all) => all.forEach((panel) => (panel.open = false)));
  }
  const box = await (await page.$("#canvas")).boundingBox();
  await page.mouse.move(box.x + 320, box.y + 320);
  await page.keyboard.press("Enter");
  // One whole second of the meter's behind the start of play before the first reading
  await sleep(1500);
  const found = [];
  for (let i = 0; i < readings; i++) {
    await sleep(1050);
    await page.keyboard.press("F3");
  }
  await sleep(100);
  const panel = await page.$eval("#panel", (p) => p.textContent);
  for (const match of panel.matchAll(/^FPS: (\d+)$/gm)) {
    found.push(Number(match[1]));
  }
  await page.close();
  return found;
}

// Every response's bytes on the wire, as chromium counts them, until the game runs
async function transfer(browser, url) {
  const page = await browser.newPage();
  const client = await page.createCDPSession();
  await client.send("Network.enable");
  await client.send("Network.setCacheDisabled", { cacheDisabled: true });
  const files = {};
  const urls = {};
  client.on("Network.responseReceived", (event) => (urls[event.requestId] = event.response.url));
  client.on("Network.loadingFinished", (event) => {
    const name = new URL(urls[event.requestId] ?? "unknown").pathname.replace(/^\//, "") || "index.html";
    files[name] = (files[name] ?? 0) + event.encodedDataLength;
  });
  await page.goto(url, { waitUntil: "networkidle0" });
  await page.waitForFunction(() => document.body.dataset.page === "running");
  await page.close();
  return files;
}

const browser = await launch();
const server = await serve(kSite);
try {
  const paced = await frameRates(browser, server.url);
  const unpaced = await frameRates(browser, server.url + "?unpaced");
  const panels = await frameRates(browser, server.url + "?unpaced&seed=7", "all");
  const bare = await frameRates(browser, server.url + "?unpaced&seed=7", "none");
  const files = await transfer(browser, server.url);
  console.log(JSON.stringify({ paced, unpaced, panels, bare, files }));
} finally {
  await browser.close();
  await server.close();
}
