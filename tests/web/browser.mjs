// browser.mjs -- what the browser tests, the screenshots and the benchmark share: the web build served on
// 127.0.0.1, Debian's chromium started through puppeteer-core, the game's page opened in it, and the canvas
// read back as pixels from the browser's own screenshots.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync, readFileSync } from "node:fs";
import { delimiter, extname, join, normalize, resolve } from "node:path";
import { inflateSync } from "node:zlib";
import puppeteer from "puppeteer-core";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
};

export const kWebBuild = resolve(process.env.TAVREL_WEB_BUILD ?? "build-web");
// What `make web` builds for the browser, and `make serve-web` serves
export const kSite = join(kWebBuild, "site");

// Serves `root` on 127.0.0.1 at a free port. `pictures` names a directory whose pictures.js and
// pictures.data stand in for the page's own, so the same page loads another picture set. `replace` maps a
// path ("/tavrel.js") to the bytes served in place of the file's, or to null for a 404.
export async function serve(root, pictures = null, replace = {}) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    if (path in replace) {
      if (replace[path] === null) {
        response.writeHead(404).end();
      } else {
        response.writeHead(200, { "Content-Type": kTypes[extname(path)] ?? "application/octet-stream" });
        response.end(replace[path]);
      }
      return;
    }
    let file = normalize(join(root, path === "/" ? "index.html" : path));
    if (pictures !== null && (path === "/pictures.js" || path === "/pictures.data")) {
      file = join(pictures, path);
    }
    // Nothing outside the served directories
    if (!file.startsWith(root) && !(pictures !== null && file.startsWith(pictures))) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": kTypes[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((done) => server.close(done)) };
}

// Debian's chromium, or the one named by CHROMIUM, or the first on PATH; never one of puppeteer's own.
export function chromiumPath() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      if (dir && existsSync(join(dir, name))) {
        return join(dir, name);
      }
    }
  }
  return "/usr/bin/chromium";
}

// Headless chromium drawing WebGL in software. Root cannot start it sandboxed, so only root goes without.
export function launch() {
  const args = [
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-quic",
  ];
  if (process.getuid?.() === 0) {
    args.push("--no-sandbox");
  }
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Debian's chromium and the site served, for the tests of the file that calls this: started before its
// first test (with node:test's `before`) and closed after its last (`after`)
export function browserAndSite(before, after) {
  const shared = { browser: null, server: null };
  before(async () => {
    shared.browser = await launch();
    shared.server = await serve(kSite);
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// Opens the game's page; resolves once the game runs (or the page has given up), with everything the page
// said on the console, every script error and every failed request.
export async function openGame(browser, url, viewport = { width: 1100, height: 760 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const seen = { console: [], errors: [], failedRequests: [] };
  page.on("console", (message) => seen.console.push({ type: message.type(), text: message.text() }));
  page.on("pageerror", (error) => seen.errors.push(String(error)));
  page.on("requestfailed", (request) => seen.failedRequests.push(request.url()));
  page.on("response", (response) => {
    if (response.status() >= 400) {
      seen.failedRequests.push(`${response.status()} ${response.url()}`);
    }
  });
  await page.goto(url, { waitUntil: "load" });
  await page.waitForFunction(() => document.body.dataset.page !== "loading", { timeout: 30000 });
  return { page, seen };
}

// --- Pixels --------------------------------------------------------------------------------------------

// Decodes the 8-bit RGB or RGBA, non-interlaced PNG files chromium writes, into RGBA rows.
export function decodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const compressed = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) {
        throw new Error("a PNG kind these tests do not read");
      }
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? rows[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    at(x, y) {
      const i = (y * width + x) * channels;
      return { r: rows[i], g: rows[i + 1], b: rows[i + 2] };
    },
  };
}

// The canvas as the browser shows it, 640 x 640, read back through a screenshot of just the canvas.
export async function canvasPixels(page) {
  const canvas = await page.$("#canvas");
  return decodePng(Buffer.from(await canvas.screenshot({ type: "png" })));
}

// Where a world point shows on the canvas: the 45 degree view from z = 5, as the desktop tests map it.
export function worldToPixel(x, y, z = 0) {
  const halfView = (5 - z) * Math.tan((22.5 * Math.PI) / 180);
  return [Math.floor((x / halfView + 1) * 320), Math.floor((1 - y / halfView) * 320)];
}

// The slots the tests look for and the flat picture set's colour of each, as the game's table of slots and
// tests/support/tga_writer.h give them (written beside the picture sets by write_picture_trees).
const slotTable = JSON.parse(readFileSync(join(kWebBuild, "test-pictures", "slots.json"), "utf8"));
export const kSlots = slotTable.slots;

export function slotColour(slot) {
  const [r, g, b] = slotTable.colours[slot];
  return { r, g, b };
}

// Which slot a pixel shows (-1 for none), within the step or two by which filtering rounds.
export function slotOf(pixel) {
  for (let slot = 0; slot < slotTable.colours.length; slot++) {
    const c = slotColour(slot);
    if (Math.abs(pixel.r - c.r) <= 3 && Math.abs(pixel.g - c.g) <= 3 && Math.abs(pixel.b - c.b) <= 3) {
      return slot;
    }
  }
  return -1;
}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
