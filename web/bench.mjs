// The site's size and speed: every file's bytes raw and gzipped (with what
// Asyncify costs the module); in headless Chromium, against a static floor
// page that shows the same first screen, served by the same server, loads
// of each in turn, each in a fresh context (medians), timed inside the
// page from navigation start to an animation frame: the first frame that
// shows the whole first screen, and on the site the frame that shows the
// answer to a move typed in that first frame; and the time from Enter to
// the next screen (median of a walk through the rooms). A benchmark, not a
// test: it prints figures against the goals and fails only when the site
// does not play.
//
//   cmake --build --preset web --target site ninerooms_without_asyncify
//   node web/bench.mjs build-web
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

import { copySite, launchBrowser, originOf, serveSite, stepsOf } from "../tests/web/site-browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const build = process.argv[2] ?? path.join(here, "..", "build-web");
const loads = 11;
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
// nothing to run. Its text comes from the native game's transcript, not
// from the site's own written-in screen.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-bench-"));
const served = copySite(site, scratch);
const transcripts = path.join(here, "..", "tests", "transcripts");
const firstScreen = stepsOf(transcripts, "quit-then-yes").steps[0].log;
const moved = stepsOf(transcripts, "pick-up-coins");
assert.equal(moved.steps[0].log, firstScreen);
assert.equal(moved.steps[0].type, "e");
const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const page = fs.readFileSync(path.join(site, "index.html"), "utf8");
const floor = page
  .replace(/<div id="log"([^>]*)>[\s\S]*?<\/div>\n/, `<div id="log"$1>${escape(firstScreen)}</div>\n`)
  .replace(/<script[\s\S]*?<\/script>\s*/g, "")
  .replace(/<noscript>[\s\S]*?<\/noscript>\s*/g, "")
  .replace(/<link rel="(manifest|preload|modulepreload)"[^>]*>\n/g, "");
assert.ok(!/<script|<link rel="(preload|manifest)/.test(floor), "the floor page still runs or fetches something");
fs.writeFileSync(path.join(served, "floor.html"), floor);

// What each load runs in the page before anything of its own: from the
// navigation's start (the page's time origin), the first animation frame
// whose log is the whole first screen, visible; on the site a move is
// typed into the input in that frame (`e`, Enter), and the frame whose log
// shows the game's answer, waiting for the next line, is the first move's.
function probe({ first, answer }) {
  const times = (window.benchTimes = { first: null, answer: null });
  // The log's text that is drawn: none of a hidden element's, nor of a
  // <noscript> (which is text to a page with scripts).
  const shows = (text) => {
    const log = document.getElementById("log");
    if (log === null) return false;
    const drawn = (element) =>
      element.localName !== "noscript" && element.checkVisibility({ visibilityProperty: true, opacityProperty: true });
    let shown = "";
    const walker = document.createTreeWalker(log, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      let element = walker.currentNode.parentElement;
      while (element !== log && drawn(element)) element = element.parentElement;
      if (element === log && drawn(log)) shown += walker.currentNode.data;
    }
    return shown === text;
  };
  const frame = () => {
    const now = performance.now();
    if (times.first === null && shows(first)) {
      times.first = now;
      if (answer !== null) {
        const input = document.getElementById("command");
        input.value = "e";
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", code: "Enter", bubbles: true, cancelable: true }));
      }
    } else if (times.first !== null && answer !== null && times.answer === null && window.ninerooms?.waiting === "line" && shows(answer)) {
      times.answer = now;
    }
    if (times.first === null || (answer !== null && times.answer === null)) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

const server = await serveSite(served);
const origin = originOf(server);
const browser = await launchBrowser(path.join(here, "node_modules"), "/usr/bin/chromium");
try {
  // One fresh load, in a context of its own and without the service
  // worker, so that every file comes from the server.
  async function load(address, answer) {
    const context = await browser.newContext({ serviceWorkers: "block" });
    await context.addInitScript(probe, { first: firstScreen, answer });
    const tab = await context.newPage();
    await tab.goto(address);
    const done = await tab.waitForFunction(
      (move) => window.benchTimes.first !== null && (!move || window.benchTimes.answer !== null) && window.benchTimes,
      answer !== null,
      { timeout: 30000 },
    );
    const times = await done.jsonValue();
    await context.close();
    return times;
  }
  const floorTimes = [];
  const siteTimes = [];
  for (let i = 0; i < loads; i++) {
    floorTimes.push((await load(`${origin}/floor.html`, null)).first);
    siteTimes.push(await load(`${origin}/?seed=${moved.seed}`, moved.steps[1].log));
  }
  const floorFirst = median(floorTimes);
  const siteFirst = median(siteTimes.map((t) => t.first));
  const siteAnswer = median(siteTimes.map((t) => t.answer));
  const all = (values) => values.map((t) => t.toFixed(0)).join(" ");
  console.log(
    `\n| from navigation start, median of ${loads} fresh loads of each, in turn | ms | all | against the floor | goal |\n|---|---:|---|---:|---|\n` +
      `| the floor page (static HTML): first screen | ${floorFirst.toFixed(0)} | ${all(floorTimes)} | 1 × | |\n` +
      `| the site: first screen | ${siteFirst.toFixed(0)} | ${all(siteTimes.map((t) => t.first))} | ${(siteFirst / floorFirst).toFixed(2)} × | at most 1.2 × |\n` +
      `| the site: answer to \`e\` typed at the first screen | ${siteAnswer.toFixed(0)} | ${all(siteTimes.map((t) => t.answer))} | ${(siteAnswer / floorFirst).toFixed(2)} × | at most 2 × |`,
  );
  console.log(
    `\nfirst screen ${(siteFirst / floorFirst).toFixed(2)} × (goal 1.2 ×), first move ${(siteAnswer / floorFirst).toFixed(2)} × (goal 2 ×), ` +
      `the whole site ${kib(total.gzip)} gzip (budget ${budgetKiB} KiB)`,
  );

  // From the keydown of Enter to the answer in the log, the game waiting
  // again: the moves of the transcript walk-the-grid, under its seed (new
  // rooms, coins found, edges bumped into), the first move not timed.
  const walk = fs.readFileSync(path.join(transcripts, "walk-the-grid.in"), "utf8");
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
