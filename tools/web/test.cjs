// The browser test: node tools/web/test.cjs DESKTOP_BUILD [OUT]
//
// Serves DESKTOP_BUILD/web/site on 127.0.0.1, opens it in Debian's Chromium (headless, WebGL 2 on
// SwiftShader) through playwright-core, and checks, as a player would see it:
//  - the page loads, shows its start button, and the first frame comes after the tap;
//  - frame 200 of the title matches the desktop window's frame 200 (same fixed frame time);
//  - the keyboard drives the title (Return opens the world map) and the hero (he runs right);
//  - on a touch screen the on-screen controls show and a thumb on the joystick runs the hero;
//  - the browser's language picks the game's, and a setting changed in the settings screen is
//    there again after a reload (the settings live in IndexedDB).
// Screenshots and the picture differences go to OUT (default DESKTOP_BUILD/web/test). Prints the
// load figures (the frame figures are bench/web_vs_desktop.sh's). Exit status 0 when every check holds.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { spawn } = require("child_process");
const png = require("./png.cjs");
const { serve, launch, startGame, tapToStart, dump, untilFrame, framesLater, press, objectNamed } = require("./page.cjs");

const desktop = path.resolve(process.argv[2] || "build");
const site = path.join(desktop, "web", "site");
const out = path.resolve(process.argv[3] || path.join(desktop, "web", "test"));
const kFrameTime = "0.0166667";
const kTitleFrame = 200;

let failures = 0;
const figures = {};
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${detail ? ": " + detail : ""}`);
  if (!ok) ++failures;
  return ok;
}

// The desktop window's picture of the same frame, under the virtual X server and software GL. It
// runs beside the browser's checks.
function desktopPicture(args, file) {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), "tarvok-web-desktop-"));
  return new Promise((resolve, reject) => {
    const run = spawn("xvfb-run", ["-a", "-s", "-screen 0 1280x720x24", path.join(desktop, "tarvok"), "--gl", "es",
      "--data-dir", data, "--frame-time", kFrameTime, "--screenshot", file, ...args],
    { env: { ...process.env, LANG: "en_US.UTF-8", LC_ALL: "", LIBGL_ALWAYS_SOFTWARE: "1" },
      stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    run.stderr.on("data", (b) => { stderr += b; });
    const timer = setTimeout(() => run.kill(), 120000);
    run.on("close", (status) => {
      clearTimeout(timer);
      fs.rmSync(data, { recursive: true, force: true });
      if (status !== 0) reject(new Error(`the desktop run failed (${status}): ${stderr}`));
      else resolve(png.decode(fs.readFileSync(file)));
    });
  });
}

const object = (d, p) => (d.objects || []).find((o) => o.path === p);
async function saved(page, count) {
  await page.waitForFunction((n) => Module.tarvokStorage && (Module.tarvokStorage.saved || 0) >= n &&
    !Module.tarvokStorage.busy, count, { timeout: 30000 });
}

// A level opens with a line of dialogue, and the points popup follows it: each is closed with
// `close` while it shows, until neither has shown for two looks half a second apart.
async function closeOpening(page, close) {
  const showing = (d) => ["GameplayCanvas/DialogueBox", "GameplayCanvas/PointsPopup"].some((name) => {
    const o = objectNamed(d, name);
    return o && o.activeInHierarchy === true;
  });
  for (let quiet = 0, looks = 0; quiet < 2 && looks < 20; ++looks) {
    await framesLater(page, 30);
    if (showing(await dump(page))) {
      quiet = 0;
      await close();
    } else {
      ++quiet;
    }
  }
}

function gzipSize(file) { return zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length; }

async function main() {
  if (!fs.existsSync(path.join(site, "index.html"))) throw new Error(`no site in ${site}: run tools/web/build first`);
  fs.mkdirSync(out, { recursive: true });
  const reference = desktopPicture(["--scene", "Menu", "--screenshot-frame", String(kTitleFrame)],
    path.join(out, "title-desktop.png"));
  reference.catch(() => {});  // awaited below
  const server = await serve(site);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch();
  try {
    // Download size: what a player fetches, gzip-compressed as a server would send it.
    let raw = 0, packed = 0;
    for (const f of fs.readdirSync(site)) {
      raw += fs.statSync(path.join(site, f)).size;
      packed += gzipSize(path.join(site, f));
    }
    figures.downloadMB = (raw / 1048576).toFixed(2);
    figures.downloadGzipMB = (packed / 1048576).toFixed(2);
    check(packed < 25 * 1048576, "the whole game downloads in under 25 MB compressed", `${figures.downloadGzipMB} MB`);

    // 1. Keyboard, English: the title's picture against the desktop's; a setting changed in the
    //    settings screen is there after a reload (the settings live in IndexedDB); Return on the
    //    title opens the world map.
    {
      const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1,
        locale: "en-US" });
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (e) => errors.push(String(e)));
      const consoleLines = [];
      page.on("console", (m) => {
        consoleLines.push(`${m.type()}: ${m.text()}`);
        if (m.type() === "error") errors.push(m.text());
      });
      page.on("requestfailed", (r) => errors.push(`${r.url()}: ${r.failure() && r.failure().errorText}`));
      page.on("response", (r) => { if (r.status() >= 400) errors.push(`${r.url()}: status ${r.status()}`); });
      const start = await startGame(page, base,
        `?scene=Menu&frame-time=${kFrameTime}&screenshot-frame=${kTitleFrame}`);
      figures.loadToStartButtonMs = start.loadMs;
      figures.tapToFirstFrameMs = Math.round(start.tapToFirstFrameMs);
      figures.pageOpenToFirstFrameMs = Math.round(start.pageToFirstFrameMs);
      check(true, "first frame after the tap", `${figures.pageOpenToFirstFrameMs} ms from opening the page`);
      await page.evaluate(() => new Promise((resolve) => {
        if (FS.analyzePath("/tmp/screenshot.png").exists) resolve();
        window.addEventListener("tarvok", (e) => { if (e.detail === "screenshot") resolve(); });
      }));
      const webShot = Buffer.from(await page.evaluate(() => Array.from(FS.readFile("/tmp/screenshot.png"))));
      fs.writeFileSync(path.join(out, "title-browser.png"), webShot);
      await page.screenshot({ path: path.join(out, "title-page.png") });
      const cmp = png.compare(png.decode(webShot), await reference);
      fs.writeFileSync(path.join(out, "title-difference.png"), png.encode(cmp.diff));
      figures.titleMeanDifference = cmp.mean.toFixed(3);
      figures.titleFarPixelShare = (100 * cmp.farShare).toFixed(3) + "%";
      check(cmp.mean < 2 && cmp.farShare < 0.005, `frame ${kTitleFrame} of the title matches the desktop window`,
        `mean difference ${cmp.mean.toFixed(3)} of 255, ${figures.titleFarPixelShare} of pixels far off`);

      let d = await dump(page);
      check(d.systems.input && d.systems.input.touchScreen === false, "no touch screen: the touch controls stay hidden");
      check(d.systems.store && d.systems.store.language === 0, "the browser's English picks English",
        JSON.stringify(d.systems.store && d.systems.store.language));

      const first = d.systems.store || {};
      await press(page, "ArrowDown");
      await press(page, "Enter");
      await framesLater(page, 30);
      await press(page, "Enter");  // the first control of the settings screen
      await framesLater(page, 10);
      const changed = (await dump(page)).systems.store || {};
      const keys = Object.keys(changed).filter((k) => JSON.stringify(changed[k]) !== JSON.stringify(first[k]));
      check(keys.length > 0, "Return in the settings screen changes a setting", keys.join(", "));
      await saved(page, 1);
      await page.reload();
      await tapToStart(page);
      await untilFrame(page, 10);
      const again = (await dump(page)).systems.store || {};
      check(keys.length > 0 && keys.every((k) => JSON.stringify(again[k]) === JSON.stringify(changed[k])),
        "the changed setting is there after a reload", keys.map((k) => `${k}=${JSON.stringify(again[k])}`).join(", "));

      await untilFrame(page, kTitleFrame);
      await press(page, "Enter");
      await framesLater(page, 60);
      d = await dump(page);
      const map = object(d, "Canvas/WorldMapScreen");
      check(map && map.activeInHierarchy === true, "Return on the title opens the world map");
      await page.screenshot({ path: path.join(out, "map-page.png") });
      fs.writeFileSync(path.join(out, "console.txt"), consoleLines.join("\n") + "\n");
      check(errors.length === 0, "no errors in the page", errors.join(" | "));
      await context.close();
    }

    // The play checks run in a phone's window (a smaller picture is also drawn much sooner on
    // SwiftShader, and these checks wait on frames).
    const phone = { width: 640, height: 360 };

    // 2. Keyboard play in the test street: the hero runs right.
    {
      const c = await browser.newContext({ viewport: phone, locale: "en-US" });
      const p = await c.newPage();
      await startGame(p, base, "?scene=TestStreet");
      await closeOpening(p, () => press(p, "Escape"));
      const before = objectNamed(await dump(p), "Hero");
      await p.keyboard.down("ArrowRight");
      await framesLater(p, 90);
      await p.keyboard.press("Space");
      await framesLater(p, 30);
      await p.keyboard.up("ArrowRight");
      const after = objectNamed(await dump(p), "Hero");
      check(before && after && after.position[0] > before.position[0] + 2, "the right arrow runs the hero right",
        before && after ? `x ${before.position[0].toFixed(2)} to ${after.position[0].toFixed(2)}` : "no hero");
      await p.screenshot({ path: path.join(out, "street-page.png") });
      await c.close();
    }

    // 3. A touch screen: the controls show, and a thumb held on the joystick runs the hero.
    {
      const c = await browser.newContext({ viewport: phone, hasTouch: true, isMobile: false, locale: "es-ES" });
      const p = await c.newPage();
      await startGame(p, base, "?scene=TestArena");
      await untilFrame(p, 60);
      let td = await dump(p);
      check(td.systems.input && td.systems.input.touchScreen === true, "a touch screen is seen as one");
      check(td.systems.store && td.systems.store.language === 1, "the browser's Spanish picks Spanish",
        JSON.stringify(td.systems.store && td.systems.store.language));
      const cdp = await c.newCDPSession(p);
      // Places as fractions of the window.
      const touch = (type, x, y) => cdp.send("Input.dispatchTouchEvent",
        { type, touchPoints: type === "touchEnd" ? [] : [{ x: x * phone.width, y: y * phone.height, id: 0 }] });
      // A tap on the attack button (which confirms in menus) closes the opening dialogue and popup.
      await closeOpening(p, async () => {
        await touch("touchStart", 0.742, 0.819);
        await framesLater(p, 3);
        await touch("touchEnd", 0.742, 0.819);
      });
      td = await dump(p);
      const before = objectNamed(td, "Hero");
      await touch("touchStart", 0.156, 0.75);
      await framesLater(p, 5);
      await touch("touchMove", 0.1875, 0.75);
      await framesLater(p, 5);
      await touch("touchMove", 0.216, 0.75);
      await framesLater(p, 90);
      await p.screenshot({ path: path.join(out, "arena-touch-page.png") });
      await touch("touchEnd", 0.216, 0.75);
      await framesLater(p, 5);
      td = await dump(p);
      const after = objectNamed(td, "Hero");
      check(before && after && after.position[0] > before.position[0] + 1, "a thumb on the joystick runs the hero right",
        before && after ? `x ${before.position[0].toFixed(2)} to ${after.position[0].toFixed(2)}` : "no hero");
      await c.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  fs.writeFileSync(path.join(out, "figures.json"), JSON.stringify(figures, null, 2) + "\n");
  console.log("figures: " + JSON.stringify(figures));
  if (failures) {
    console.log(`${failures} check(s) failed; pictures in ${out}`);
    process.exit(1);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
