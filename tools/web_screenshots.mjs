// web_screenshots.mjs -- retakes the web build's screenshots in docs/, from Debian's headless chromium: the
// whole page with its panels on a wide screen (1400 pixels), every annotation drawn over the field, and on a
// phone's width (390), played by touch, with the state rings and letters, both a seeded game at a fixed rate
// some seconds in, and the game playing with the spray held.
//   node tools/web_screenshots.mjs DOCS_DIR   (TAVREL_WEB_BUILD names the web build, build-web/ by default)
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { kSite, launch, openGame, serve, sleep } from "../tests/web/browser.mjs";

const docs = process.argv[2] ?? "docs";
const browser = await launch();
const server = await serve(kSite);

// A seeded game walked to a goal up and to the right, spraying on the way, then time stopped so that the
// panels and the field agree: by mouse and keys, or on a touch screen by fingers on the field and the
// controls under it. `release()` lets go of the spray.
async function playedPage(width, touch = false) {
  const viewport = { width, height: touch ? 844 : 900, hasTouch: touch, isMobile: touch };
  const { page } = await openGame(browser, `${server.url}?seed=7&fps=60&detection=0.6`, viewport);
  const box = await (await page.$("#canvas")).boundingBox();
  const at = (x, y) => [box.x + (x * box.width) / 640, box.y + (y * box.height) / 640];
  if (!touch) {
    await page.mouse.move(...at(400.5, 200.5));
    await page.keyboard.press("Enter");
    await page.mouse.click(...at(400.5, 200.5));
    await sleep(4000);
    await page.mouse.down({ button: "right" });
    await sleep(600);
    return { page, release: () => page.mouse.up({ button: "right" }) };
  }
  const cdp = await page.createCDPSession();
  const finger = async (x, y) => {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    return () => cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  };
  const control = async (id) => {
    const c = await (await page.$(id)).boundingBox();
    return finger(c.x + c.width / 2, c.y + c.height / 2);
  };
  await (await control("#touch-play"))();
  await (await finger(...at(400.5, 200.5)))();
  await sleep(4000);
  const release = await control("#touch-spray");
  await sleep(600);
  return { page, release };
}

try {
  const { page: wide, release: releaseWide } = await playedPage(1400);
  await writeFile(join(docs, "web-playing.png"), await (await wide.$("#canvas")).screenshot({ type: "png" }));
  await releaseWide();
  await wide.click("#stop");
  await wide.click("#annotations-all");
  await sleep(300);
  await writeFile(join(docs, "web-page.png"), await wide.screenshot({ type: "png", fullPage: true }));
  await wide.close();

  const { page: phone, release: releasePhone } = await playedPage(390, true);
  await releasePhone();
  await phone.click("#stop");
  await phone.click('#switches input[data-switch="rings"]');
  await phone.click('#switches input[data-switch="letters"]');
  await sleep(300);
  await writeFile(join(docs, "web-page-phone.png"), await phone.screenshot({ type: "png", fullPage: true }));
  await phone.close();
} finally {
  await browser.close();
  await server.close();
}
