// The browser's figures for bench/web_vs_desktop.sh: node tools/web/frames.cjs DESKTOP_BUILD SCENE...
//
// For each scene, in a fresh page (nothing cached) of a 1280×720 window: the first frame after the
// load (from opening the page to the first frame, with the tap as soon as the button shows; and
// from the tap), then the desktop's bot plays the scene at the fixed frame time (as the desktop run
// does) and, from frame 100 to 700, the game's own work of a frame (step, drawing, presenting) and
// the time from one animation frame to the next (which also holds the browser drawing the
// picture on SwiftShader). Prints one JSON line per scene, with where the hero has got to.
"use strict";
const path = require("path");
const { serve, launch, startGame, dump, frame, untilFrame, objectNamed } = require("./page.cjs");

const desktop = path.resolve(process.argv[2] || "build");
const scenes = process.argv.slice(3);
const kFrom = 100, kTo = 700;

async function main() {
  const server = await serve(path.join(desktop, "web", "site"));
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch();
  try {
    for (const scene of scenes) {
      const c = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1, locale: "en-US" });
      const p = await c.newPage();
      const start = await startGame(p, base, `?scene=${encodeURIComponent(scene)}&frame-time=0.0166667&autopilot=1&seed=1`);
      await untilFrame(p, kFrom);
      await p.evaluate(() => Module.ccall("tarvok_work_ms", "number", [], []));
      const f0 = await frame(p), t0 = Date.now();
      await untilFrame(p, kTo);
      const work = await p.evaluate(() => Module.ccall("tarvok_work_ms", "number", [], []));
      const between = (Date.now() - t0) / ((await frame(p)) - f0);
      const hero = objectNamed(await dump(p), "Hero");  // where the bot has got to
      console.log(JSON.stringify({ scene, pageOpenToFirstFrameMs: Math.round(start.pageToFirstFrameMs),
        tapToFirstFrameMs: Math.round(start.tapToFirstFrameMs), workMsPerFrame: +work.toFixed(2),
        msBetweenFrames: +between.toFixed(2), heroX: hero ? +hero.position[0].toFixed(1) : null }));
      await c.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
