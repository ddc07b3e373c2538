// What the browser test and the browser's frame figures share: the site served on 127.0.0.1,
// Debian's Chromium (headless, WebGL 2 on SwiftShader) through playwright-core, and the page's
// frame count and state dump.
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const cache = process.env.TARVOK_WEB_CACHE || path.join(os.homedir(), ".cache", "tarvok-web");
const { chromium } = require(path.join(cache, "node", "node_modules", "playwright-core"));

function serve(site) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
    ".data": "application/octet-stream" };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(site, name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function launch() {
  return chromium.launch({ executablePath: process.env.TARVOK_CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"] });
}

// Opens the page, taps its start button once it shows, and waits for the game's first frame.
async function startGame(page, base, query) {
  const t0 = Date.now();
  await page.goto(`${base}/index.html${query}`);
  const loadMs = await tapToStart(page, t0);
  const times = await page.evaluate(() => window.tarvokTimes);
  return { loadMs, tapToFirstFrameMs: times.firstFrame - times.tapped, pageToFirstFrameMs: times.firstFrame };
}
async function tapToStart(page, t0 = Date.now()) {
  await page.waitForSelector("#start:not(.hidden)", { timeout: 120000 });
  const loadMs = Date.now() - t0;
  await page.locator("#start").click();
  await page.waitForFunction(() => window.tarvokTimes.firstFrame !== null, null, { timeout: 60000 });
  return loadMs;
}

const dump = (page) => page.evaluate(() => JSON.parse(Module.ccall("tarvok_dump", "string", [], [])));
const frame = (page) => page.evaluate(() => Module.ccall("tarvok_frame", "number", [], []));
async function untilFrame(page, n) {
  await page.waitForFunction((n) => Module.ccall("tarvok_frame", "number", [], []) >= n, n, { timeout: 120000 });
}
// The n-th frame from now; key presses are read in the frame after they arrive.
async function framesLater(page, n) { await untilFrame(page, (await frame(page)) + n); }
async function press(page, key, frames = 3) {
  await page.keyboard.down(key);
  await framesLater(page, frames);
  await page.keyboard.up(key);
  await framesLater(page, frames);
}
function objectNamed(d, name) { return (d.objects || []).find((o) => o.path === name || o.path.endsWith("/" + name)); }

module.exports = { serve, launch, startGame, tapToStart, dump, frame, untilFrame, framesLater, press, objectNamed };
