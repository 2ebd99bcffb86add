// web_screenshots.mjs -- retakes the web build's screenshots in docs/: the whole page with the game paused,
// and the game playing with the spray held, both from Debian's headless chromium.
//   node tools/web_screenshots.mjs DOCS_DIR   (TAVREL_WEB_BUILD names the web build, build-web/ by default)
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { kSite, launch, openGame, serve, sleep } from "../tests/web/browser.mjs";

const docs = process.argv[2] ?? "docs";
const browser = await launch();
const server = await serve(kSite);
try {
  const { page } = await openGame(browser, server.url);
  await page.setViewport({ width: 1060, height: 720 });
  const box = await (await page.$("#canvas")).boundingBox();
  // The middle of pixel (400, 200), whatever fraction of a pixel the canvas starts at
  await page.mouse.move(box.x + 400.5, box.y + 200.5);
  await sleep(800);
  await page.keyboard.press("F3");
  await sleep(300);
  await writeFile(join(docs, "web-page.png"), await page.screenshot({ type: "png" }));

  // Playing: the agent walks toward a goal up and to the right, spraying on the way
  await page.keyboard.press("Enter");
  await page.mouse.click(box.x + 400.5, box.y + 200.5);
  await sleep(1500);
  await page.mouse.down({ button: "right" });
  await sleep(600);
  await writeFile(join(docs, "web-playing.png"), await (await page.$("#canvas")).screenshot({ type: "png" }));
  await page.mouse.up({ button: "right" });
} finally {
  await browser.close();
  await server.close();
}
