// The site's size and speed: every file's bytes raw and gzipped (with what
// Asyncify costs the module); the time from navigation to the first prompt
// in headless Chromium against a static floor page that shows the same
// first screen (loads of each in turn, each in a fresh context, medians);
// and the time from Enter to the next screen (median of a walk through the
// rooms). A benchmark, not a test: it prints figures against the budgets
// and fails only when the site does not play.
//
//   cmake --build --preset web --target site ninerooms_without_asyncify
//   node web/bench.mjs build-web
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { copySite, launchBrowser, originOf, serveSite } from "../tests/web/site-browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = process.argv[2] ?? path.join(here, "..", "build-web");
const loads = 5;
const site = path.join(build, "site");
const budgetKiB = 80;
const prompt = "接下來該做什麼好呢？";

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

console.log("| file | raw | gzip |");
console.log("|---|---:|---:|");
const siteFiles = fs.readdirSync(site).sort();
for (const name of siteFiles) {
  const { raw, gzip } = sizes(site, [name]);
  console.log(`| ${name} | ${kib(raw)} | ${kib(gzip)} |`);
}
const total = sizes(site, siteFiles);
console.log(`| **the whole site** | ${kib(total.raw)} | **${kib(total.gzip)}** (budget ${budgetKiB} KiB) |`);

const bare = path.join(build, "without-asyncify");
if (fs.existsSync(path.join(bare, "ninerooms_without_asyncify.wasm"))) {
  const withAsyncify = sizes(site, ["ninerooms.js", "ninerooms.wasm"]);
  const without = sizes(bare, ["ninerooms_without_asyncify.js", "ninerooms_without_asyncify.wasm"]);
  console.log(
    `\nAsyncify costs the module ${kib(withAsyncify.raw - without.raw)} raw, ${kib(withAsyncify.gzip - without.gzip)} gzip ` +
      `(without it ${kib(without.raw)} raw, ${kib(without.gzip)} gzip)`,
  );
} else {
  console.log("\n(build the target ninerooms_without_asyncify to see what Asyncify costs)");
}

// The floor: the page's own look with the first screen written in, and
// nothing to run.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-bench-"));
const served = copySite(site, scratch);
const firstScreen = [
  "這裡是中間的房間。",
  "此地的出口有( e：東方 w：西方 s：南方 n：北方 )",
  "你目前身上有 0 枚金幣。",
  "",
  prompt,
  "",
].join("\n");
const page = fs.readFileSync(path.join(site, "index.html"), "utf8");
const floor = page
  .replace(/<div id="log"([^>]*)>[\s\S]*?<\/div>/, `<div id="log"$1>${firstScreen}</div>`)
  .replace(/<script[\s\S]*<\/script>/, '<script>window.ninerooms = { waiting: "line" };</script>')
  .replace(/<link rel="(manifest|preload)"[^>]*>\n/g, "");
fs.writeFileSync(path.join(served, "floor.html"), floor);

const server = await serveSite(served);
const origin = originOf(server);
const browser = await launchBrowser(path.join(here, "node_modules"), "/usr/bin/chromium");
try {
  // From navigation (the page's time origin) to the first prompt shown,
  // the game waiting for a line; each load in a fresh context, without a
  // service worker, so that every file comes from the server.
  async function firstPrompt(address) {
    const context = await browser.newContext({ serviceWorkers: "block" });
    const tab = await context.newPage();
    await tab.goto(address);
    const shown = await tab.waitForFunction(
      (text) =>
        window.ninerooms?.waiting === "line" && document.getElementById("log").textContent.endsWith(`${text}\n`) && performance.now(),
      prompt,
      { polling: "raf", timeout: 30000 },
    );
    const time = await shown.jsonValue();
    await context.close();
    return time;
  }
  const floorTimes = [];
  const siteTimes = [];
  for (let i = 0; i < loads; i++) {
    floorTimes.push(await firstPrompt(`${origin}/floor.html`));
    siteTimes.push(await firstPrompt(`${origin}/?seed=1`));
  }
  const ratio = median(siteTimes) / median(floorTimes);
  console.log(
    `\n| first prompt, median of ${loads} fresh loads | ms | all |\n|---|---:|---|\n` +
      `| the floor page (static HTML) | ${median(floorTimes).toFixed(0)} | ${floorTimes.map((t) => t.toFixed(0)).join(" ")} |\n` +
      `| the site | ${median(siteTimes).toFixed(0)} | ${siteTimes.map((t) => t.toFixed(0)).join(" ")} |\n` +
      `| the site against the floor | ${ratio.toFixed(2)} × | budget 2 × |`,
  );

  // From the keydown of Enter to the answer in the log, the game waiting
  // again: the moves of the transcript walk-the-grid, under its seed (new
  // rooms, coins found, edges bumped into), the first move not timed.
  const walk = fs.readFileSync(path.join(here, "..", "tests", "transcripts", "walk-the-grid.in"), "utf8");
  const seed = /# seed: (\d+)/.exec(walk)[1];
  const route = walk.split("\n").filter((line) => /^[nsew]$/.test(line));
  const context = await browser.newContext({ serviceWorkers: "block" });
  const tab = await context.newPage();
  await tab.goto(`${origin}/?seed=${seed}`);
  await tab.waitForFunction(() => window.ninerooms?.waiting === "line");
  const keyTimes = [];
  for (const [i, move] of route.entries()) {
    await tab.keyboard.type(move);
    await tab.evaluate((text) => {
      window.benchAnswer = new Promise((resolve) => {
        let pressed = 0;
        // On the window, so as to come before the page's own listener.
        window.addEventListener("keydown", () => (pressed = performance.now()), { capture: true, once: true });
        const log = document.getElementById("log");
        const observer = new MutationObserver(() => {
          if (pressed > 0 && window.ninerooms.waiting === "line" && log.textContent.endsWith(`${text}\n`)) {
            observer.disconnect();
            resolve(performance.now() - pressed);
          }
        });
        observer.observe(log, { childList: true, subtree: true, characterData: true });
      });
    }, prompt);
    await tab.keyboard.press("Enter");
    const time = await tab.evaluate(() => window.benchAnswer);
    if (i > 0) keyTimes.push(time);
  }
  await context.close();
  console.log(
    `\nEnter to the next screen: median ${median(keyTimes).toFixed(1)} ms of ${keyTimes.length} moves ` +
      `(budget 50 ms); slowest ${Math.max(...keyTimes).toFixed(1)} ms`,
  );
} finally {
  await browser.close();
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
