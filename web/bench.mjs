// The site's size and speed: its bytes raw and gzipped (with what Asyncify
// costs the module), the time from navigation to the first prompt in
// headless Chromium (median of fresh loads), and the time from a key to the
// next screen (median of a walk through the rooms). A benchmark, not a test: it prints figures
// against the budget and fails only when the site does not play.
//
//   cmake --build --preset web --target site ninerooms_without_asyncify
//   node web/bench.mjs build-web
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { launchChromium, serveSite } from "../tests/web/site-browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = process.argv[2] ?? path.join(here, "..", "build-web");
const loads = 10;
const site = path.join(build, "site");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

function sizes(directory, names) {
  let raw = 0;
  let gzip = 0;
  for (const name of names) {
    const bytes = fs.readFileSync(path.join(directory, name));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, gzip };
}

const siteFiles = fs.readdirSync(site).sort();
for (const name of siteFiles) {
  const { raw, gzip } = sizes(site, [name]);
  console.log(`${name.padEnd(16)} ${kib(raw).padStart(10)} raw ${kib(gzip).padStart(10)} gzip`);
}
const total = sizes(site, siteFiles);
console.log(`site total       ${kib(total.raw).padStart(10)} raw ${kib(total.gzip).padStart(10)} gzip (budget 400 KiB gzip)`);

const withAsyncify = sizes(site, ["ninerooms.js", "ninerooms.wasm"]);
const bare = path.join(build, "without-asyncify");
if (fs.existsSync(path.join(bare, "ninerooms_without_asyncify.wasm"))) {
  const without = sizes(bare, ["ninerooms_without_asyncify.js", "ninerooms_without_asyncify.wasm"]);
  console.log(
    `module with Asyncify ${kib(withAsyncify.raw)} raw, ${kib(withAsyncify.gzip)} gzip; ` +
      `without ${kib(without.raw)} raw, ${kib(without.gzip)} gzip ` +
      `(Asyncify costs ${kib(withAsyncify.raw - without.raw)} raw, ${kib(withAsyncify.gzip - without.gzip)} gzip)`,
  );
} else {
  console.log("(build the target ninerooms_without_asyncify to see what Asyncify costs)");
}

const server = await serveSite(site);
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-bench-"));
const browser = await launchChromium(path.join(here, "node_modules"), "/usr/bin/chromium", profile);
try {
  // Each load in a page of its own, the HTTP cache emptied: from navigation
  // (the page's time origin) to the first prompt shown and awaited.
  const firstPrompt = [];
  for (let i = 0; i < loads; i++) {
    const page = await browser.newPage();
    const cdp = await browser.newCDPSession(page);
    await cdp.send("Network.clearBrowserCache");
    await page.goto(origin);
    const shown = await page.waitForFunction(
      () =>
        window.ninerooms?.waiting === "line" &&
        window.ninerooms.writesPending === 0 &&
        [...document.querySelectorAll(".xterm-rows > div")].some((row) => row.textContent === "接下來該做什麼好呢？") &&
        performance.now(),
      null,
      { polling: "raf" },
    );
    firstPrompt.push(await shown.jsonValue());
    await page.close();
  }
  console.log(`first prompt     median ${median(firstPrompt).toFixed(0)} ms of ${loads} loads (budget 1000 ms); all: ${firstPrompt.map((t) => t.toFixed(0)).join(" ")}`);

  // From the keydown of Enter to the answer's rows in the DOM, the game
  // waiting again: the moves of the transcript walk-the-grid, under its seed
  // (new rooms, coins found, edges bumped into), the first move not timed.
  const walk = fs.readFileSync(path.join(here, "..", "tests", "transcripts", "walk-the-grid.in"), "utf8");
  const seed = /# seed: (\d+)/.exec(walk)[1];
  const route = walk.split("\n").filter((line) => /^[nsew]$/.test(line));
  const page = await browser.newPage();
  await page.goto(`${origin}/?seed=${seed}`);
  await page.waitForFunction(() => window.ninerooms?.waiting === "line");
  const keyTimes = [];
  for (const [i, move] of route.entries()) {
    await page.keyboard.type(move);
    await page.evaluate(() => {
      window.benchAnswer = new Promise((resolve) => {
        let pressed = 0;
        document.addEventListener("keydown", () => (pressed = performance.now()), { capture: true, once: true });
        const rows = document.querySelector(".xterm-rows");
        const observer = new MutationObserver(() => {
          const shown = [...rows.children].map((row) => row.textContent.trim()).filter((text) => text !== "");
          const { waiting, writesPending } = window.ninerooms;
          if (pressed > 0 && waiting === "line" && writesPending === 0 && shown.at(-1) === "接下來該做什麼好呢？") {
            observer.disconnect();
            resolve(performance.now() - pressed);
          }
        });
        observer.observe(rows, { childList: true, subtree: true, characterData: true });
      });
    });
    await page.keyboard.press("Enter");
    const time = await page.evaluate(() => window.benchAnswer);
    if (i > 0) keyTimes.push(time);
  }
  const moves = keyTimes.length;
  console.log(`key to screen    median ${median(keyTimes).toFixed(1)} ms of ${moves} moves (budget 50 ms); slowest ${Math.max(...keyTimes).toFixed(1)} ms`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
