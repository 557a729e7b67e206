// What the browser tests and the benchmark share: a static server for the
// site, Debian's Chromium driven by playwright-core, and the page's log.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import path from "node:path";

// Flags for a quiet, local, reproducible browser: nothing but our server.
const chromiumFlags = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
];

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

// A plain static server on the loopback address, as any would serve the
// site; `site` may change under it. It counts the requests for each path.
export function serveSite(site) {
  const root = path.resolve(site);
  const asked = new Map();
  const server = http.createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    asked.set(pathname, (asked.get(pathname) ?? 0) + 1);
    const file = path.join(root, pathname.slice(1) || "index.html");
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "content-type": contentTypes[path.extname(file)] ?? "application/octet-stream",
      "cache-control": "no-cache",
    });
    fs.createReadStream(file).pipe(response);
  });
  server.asked = asked;
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

export function originOf(server) {
  return `http://127.0.0.1:${server.address().port}`;
}

// Debian's Chromium, headless, through playwright-core from web/'s npm
// packages.
export function launchBrowser(nodeModules, executablePath) {
  const { chromium } = createRequire(path.join(nodeModules, "resolve.js"))("playwright-core");
  return chromium.launch({ executablePath, args: chromiumFlags });
}

// An init script: whether the written-in first screen was drawn in any
// frame since the page began, in window.firstScreenDrawn.
export function watchTheFirstScreen() {
  window.firstScreenDrawn = false;
  const look = () => {
    const screen = document.querySelector("#log > .first-screen");
    if (screen?.checkVisibility({ visibilityProperty: true })) window.firstScreenDrawn = true;
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// Once the page has done the storage's work it puts off (its saves among
// others), which it does after a frame that shows the game waiting for the
// player: to be asked when the game waits.
export function written(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

// The identity of the tab's game, as the tab keeps it (with the work put
// off); null when it has none.
export async function tabIdentityOf(page) {
  await written(page);
  return page.evaluate(() => sessionStorage.getItem("ninerooms.tab"));
}

// The save of the game in the tab, as stored; null when it has none.
export async function storedSave(page) {
  const id = await tabIdentityOf(page);
  return page.evaluate((key) => localStorage.getItem(key), `ninerooms.game.${id}`);
}

// The text of the page's log, as the player sees it.
export function logOf(page) {
  return page.$eval("#log", (log) => log.textContent);
}

// Waits until the game waits for `waiting` ("line", "answer", "key",
// "end", "failed") with `expected` in the log.
export async function waitForLog(page, expected, waiting, timeout = 15000) {
  try {
    await page.waitForFunction(
      ([text, state]) => window.ninerooms?.waiting === state && document.getElementById("log").textContent === text,
      [expected, waiting],
      { timeout, polling: 20 },
    );
  } catch {
    // Say what the page shows instead.
  }
  return {
    log: await logOf(page),
    waiting: await page.evaluate(() => window.ninerooms?.waiting),
  };
}

// Waits for the page to show `log` and wait for `waiting`, and fails
// with what it shows instead.
export async function expectLog(page, log, waiting, message) {
  assert.deepEqual(await waitForLog(page, log, waiting), { log, waiting }, message);
}

// Types a line into the input and sends it.
export async function typeLine(page, line) {
  await page.keyboard.type(line);
  await page.keyboard.press("Enter");
}

// Copies the built site to `directory`, to be served and changed apart.
export function copySite(site, directory) {
  fs.mkdirSync(directory, { recursive: true });
  for (const name of fs.readdirSync(site)) fs.copyFileSync(path.join(site, name), path.join(directory, name));
  return directory;
}

// The logs a transcript's game shows in the page: one at each read (the
// command prompt, the ferry's question) and one at each pause, each the
// text since the last clear with the lines read so far after their
// prompts. Each step says what the game waits for and, at a read, the
// line that the transcript types there.
export function stepsOf(transcripts, name) {
  const input = fs.readFileSync(path.join(transcripts, `${name}.in`), "utf8");
  const typed = input.split("\n").filter((line) => !line.startsWith("#"));
  const output = fs.readFileSync(path.join(transcripts, `${name}.out`), "utf8");
  const seed = Number(/# seed: (\d+)/.exec(input)[1]);
  const steps = [];
  let log = "";
  let next = 0;
  for (const line of output.replace(/\n$/, "").split("\n")) {
    if (line === "[clear]") {
      log = "";
    } else if (line === "[pause]") {
      steps.push({ waiting: "key", log: `${log}請按任意鍵繼續……` });
      log += "請按任意鍵繼續……\n";
    } else {
      log += `${line}\n`;
      if (line === "接下來該做什麼好呢？" || line.endsWith("(y/n)")) {
        steps.push({ waiting: line.endsWith("(y/n)") ? "answer" : "line", log, type: typed[next] });
        log += `${typed[next++]}\n`;
      }
    }
  }
  return { seed, steps, end: `${log}\n遊戲結束。按任意鍵或點一下畫面，開始新的遊戲。\n` };
}

export function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
}

// One browser and one server for a test file; each page in a context of
// its own (its own storage and service worker), every host it asks noted.
export class Fixture {
  constructor() {
    this.site = setting("NINEROOMS_SITE");
    this.transcripts = setting("NINEROOMS_TRANSCRIPTS");
    this.artifacts = setting("NINEROOMS_ARTIFACTS");
    this.hostsAsked = new Set();
  }

  async start() {
    this.server = await serveSite(this.site);
    this.origin = originOf(this.server);
    this.browser = await launchBrowser(setting("NINEROOMS_NODE_MODULES"), setting("NINEROOMS_CHROMIUM"));
  }

  async stop() {
    await this.browser?.close();
    this.server?.close();
  }

  async context(options = {}) {
    const context = await this.browser.newContext({ viewport: { width: 1000, height: 800 }, ...options });
    context.on("request", (request) => {
      const url = new URL(request.url());
      if (url.protocol !== "file:" && url.protocol !== "data:") this.hostsAsked.add(url.host);
    });
    return context;
  }

  // A page of the site at `query` (for example "?seed=1") in a new context.
  async open(query = "", options = {}, origin = this.origin) {
    const context = await this.context(options);
    const page = await context.newPage();
    page.errors = [];
    page.on("pageerror", (error) => page.errors.push(error));
    await page.goto(`${origin}/${query}`);
    return page;
  }
}

// The buttons that can be pressed, by their names.
export function enabledButtons(page) {
  return page.$$eval("#buttons button:not(:disabled)", (buttons) => buttons.map((button) => button.textContent));
}

export const buttonsAt = {
  line: ["北 n", "西 w", "東 e", "南 s", "撿金幣 get coins", "戰鬥 fight", "逃走 flee", "交出金幣 drop", "放棄 quit"],
  answer: ["是 y", "否 n"],
  key: ["繼續"],
  end: [],
  failed: [],
};
