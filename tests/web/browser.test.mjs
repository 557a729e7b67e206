// The site in Debian's Chromium, played from the keyboard as a person plays
// it, with the screen read from the terminal's rows in the DOM. The screens
// expected are those of the transcripts, which the native build plays.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { launchChromium, screenOf, serveSite } from "./site-browser.mjs";

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through ctest`);
  return value;
}

const site = setting("NINEROOMS_SITE");
const transcripts = setting("NINEROOMS_TRANSCRIPTS");
const artifacts = setting("NINEROOMS_ARTIFACTS");

// Waits until the game waits for `waiting` and the screen shows `expected`,
// or as much of its end as the screen holds above the cursor's row.
async function expectScreen(page, expected, waiting) {
  const rows = await page.evaluate(() => window.ninerooms.terminal.rows);
  expected = expected.split("\n").slice(-(rows - 1)).join("\n");
  const deadline = Date.now() + 10000;
  let shown;
  let state;
  for (;;) {
    state = await page.evaluate(() => window.ninerooms.waiting);
    shown = await screenOf(page);
    if ((state === waiting && shown === expected) || Date.now() > deadline) break;
    await page.waitForTimeout(20);
  }
  assert.equal(shown, expected);
  assert.equal(state, waiting);
}

// The screens a transcript's game shows: one at each read of a line (the
// command prompt or the death prompt) and one at each pause, each the rows
// since the last clear, with the lines typed so far echoed.
function screensOf(name) {
  const input = fs.readFileSync(path.join(transcripts, `${name}.in`), "utf8");
  const typed = input.split("\n").filter((line) => !line.startsWith("#"));
  const expected = fs.readFileSync(path.join(transcripts, `${name}.out`), "utf8");
  const steps = [];
  let rows = [];
  let next = 0;
  // Blanks at the end of a row do not show.
  const rowsOnScreen = (lines) => lines.map((line) => line.trimEnd()).join("\n");
  for (const line of expected.replace(/\n$/, "").split("\n")) {
    if (line === "[clear]") {
      rows = [];
    } else if (line === "[pause]") {
      rows.push("請按任意鍵繼續……");
      steps.push({ waiting: "key", screen: rowsOnScreen(rows) });
    } else {
      rows.push(line);
      if (line === "接下來該做什麼好呢？" || line.endsWith("(y/n)")) {
        steps.push({ waiting: "line", screen: rowsOnScreen(rows), type: typed[next] });
        rows.push(typed[next++]);
      }
    }
  }
  return steps;
}

let context;
let profile;
let server;
let origin;
const hostsAsked = new Set();

before(async () => {
  server = await serveSite(site);
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-chromium-"));
  context = await launchChromium(setting("NINEROOMS_NODE_MODULES"), setting("NINEROOMS_CHROMIUM"), profile);
  context.on("request", (request) => hostsAsked.add(new URL(request.url()).host));
});

after(async () => {
  await context?.close();
  server?.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

async function openGame(query = "") {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(`${origin}/${query}`);
  page.errors = errors;
  return page;
}

async function typeLine(page, line) {
  await page.keyboard.type(line);
  await page.keyboard.press("Enter");
}

// Types a line and waits until the game has answered it and waits again.
async function playLine(page, line) {
  await typeLine(page, line);
  await page.waitForFunction(() => window.ninerooms.waiting !== "nothing" && window.ninerooms.writesPending === 0);
}

const firstScreen = screensOf("quit-then-yes")[0].screen;

test("the first screen, its screenshot, and the page's setting", async () => {
  const page = await openGame();
  await expectScreen(page, firstScreen, "line");
  fs.mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, "first-screen.png") });
  assert.equal(await page.getAttribute("html", "lang"), "zh-Hant");
  assert.match(await page.title(), /ninerooms/);
  // Every character of the first screen takes the cells a terminal gives it.
  const cells = await page.evaluate(() => {
    const line = window.ninerooms.terminal.buffer.active.getLine(0);
    return Array.from({ length: 9 }, (_, i) => line.getCell(2 * i).getWidth());
  });
  assert.deepEqual(cells, [2, 2, 2, 2, 2, 2, 2, 2, 2]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("quit, n: the pause waits for one key, which releases it", async () => {
  const page = await openGame("?seed=1");
  const steps = screensOf("end-of-input-after-revival");
  await expectScreen(page, steps[0].screen, "line");
  await typeLine(page, "quit");
  await expectScreen(page, steps[1].screen, "line");
  await typeLine(page, "n");
  await expectScreen(page, steps[2].screen, "key");
  await page.waitForTimeout(1000);
  assert.equal(await screenOf(page), steps[2].screen, "the screen changed while the pause waited");
  assert.equal(await page.evaluate(() => window.ninerooms.waiting), "key");
  // An arrow sends several bytes: the pause takes them all as one key.
  await page.keyboard.press("ArrowUp");
  await expectScreen(page, firstScreen, "line");
  await page.close();
});

test("a move clears the screen and its scroll-back; Backspace edits the line and arrows stay out of it", async () => {
  const page = await openGame("?seed=256");
  const steps = screensOf("pick-up-coins");
  await expectScreen(page, steps[0].screen, "line");
  // Wrong input, more than the screen holds, so that rows scroll away.
  const rows = await page.evaluate(() => window.ninerooms.terminal.rows);
  for (let i = 0; i < rows; i++) await playLine(page, "x");
  assert.ok(await page.evaluate(() => window.ninerooms.terminal.buffer.active.baseY > 0));
  await page.keyboard.type("wx");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowUp");
  await typeLine(page, "e");
  await expectScreen(page, steps[1].screen, "line");
  assert.equal(await page.evaluate(() => window.ninerooms.terminal.buffer.active.length), rows);
  await page.close();
});

test("a pasted script of several lines is played line by line", async () => {
  const page = await openGame("?seed=256");
  const steps = screensOf("pick-up-coins");
  await expectScreen(page, steps[0].screen, "line");
  // Up to the walk back west: every line typed ahead, the last screen clean.
  const script = steps.slice(0, 10).map((step) => `${step.type}\n`).join("");
  assert.equal(steps[9].type, "w");
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData("text/plain", text);
    const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
    document.querySelector(".xterm-helper-textarea").dispatchEvent(event);
  }, script);
  await expectScreen(page, steps[10].screen, "line");
  await page.close();
});

for (const name of ["pick-up-coins", "flee"]) {
  test(`?seed=N plays the screens of the transcript ${name}, which --seed N plays natively`, async () => {
    const seed = /# seed: (\d+)/.exec(fs.readFileSync(path.join(transcripts, `${name}.in`), "utf8"))[1];
    const page = await openGame(`?seed=${seed}`);
    for (const step of screensOf(name)) {
      await expectScreen(page, step.screen, step.waiting);
      if (step.waiting === "key") {
        await page.keyboard.press("Space");
      } else {
        await typeLine(page, step.type);
      }
    }
    await page.close();
  });
}

test("quit, y, a key: the end message, and a fresh game on a key, offline", async () => {
  const page = await openGame("?seed=256");
  const steps = screensOf("pick-up-coins");
  await expectScreen(page, steps[0].screen, "line");
  for (const line of ["e", "get coins", "quit", "y"]) await playLine(page, line);
  await page.keyboard.press("Enter");
  const ended = [
    "你已經死了！三途之川的船在前方等著你，要上船嗎？(y/n)",
    "y",
    "擺渡人拉拉：你好！你好！",
    "擺渡人拉拉：抱抱！",
    "擺渡人拉拉：說．再．見！",
    "擺渡人拉拉：再見！",
    "請按任意鍵繼續……",
    "",
    "遊戲結束。按任意鍵開始新的遊戲。",
  ].join("\n");
  await expectScreen(page, ended, "key");
  // The next game needs nothing from the network.
  await context.setOffline(true);
  await page.keyboard.press("n");
  try {
    await expectScreen(page, firstScreen, "line");
  } finally {
    await context.setOffline(false);
  }
  assert.equal(await page.evaluate(() => window.ninerooms.games), 2);
  // The new game's state is fresh: no coins, and the same events as the first game's.
  await typeLine(page, "e");
  await expectScreen(page, steps[1].screen, "line");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("?seed= with no number is refused as the command line refuses it, and nothing is played", async () => {
  const page = await openGame("?seed=abc");
  await page.waitForFunction(
    () =>
      window.ninerooms.waiting === "key" &&
      [...document.querySelectorAll(".xterm-rows > div")].some((row) => row.textContent.startsWith("遊戲結束")),
  );
  const shown = await screenOf(page);
  assert.match(shown, /^ninerooms: 無效的亂數種子 'abc'/);
  assert.match(shown, /遊戲結束（結束狀態 2）。按任意鍵重新開始。$/);
  assert.doesNotMatch(shown, /房間/);
  await page.close();
});

test("the screen-reader mode puts the room's text in the accessibility tree; its toggle works from the keyboard and is remembered", async () => {
  const page = await openGame();
  await expectScreen(page, firstScreen, "line");
  const tree = () => page.$$eval(".xterm-accessibility-tree > div", (rows) => rows.map((row) => row.textContent.trimEnd()));
  // The tree follows the screen a moment later.
  const roomInTree = () =>
    page.waitForFunction(() =>
      [...document.querySelectorAll(".xterm-accessibility-tree > div")].some((row) => row.textContent === "這裡是中間的房間。"),
    );
  await roomInTree();
  assert.equal(await page.isChecked("#screen-reader"), true);
  // From the terminal, Shift+Tab reaches the toggle and Space turns it off.
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "screen-reader");
  await page.keyboard.press("Space");
  assert.equal(await page.isChecked("#screen-reader"), false);
  assert.deepEqual(await tree(), []);
  // And Tab goes back to the terminal, which takes the keys again.
  await page.keyboard.press("Tab");
  await typeLine(page, "x");
  await expectScreen(page, `${firstScreen}\nx\n錯誤的輸入！\n接下來該做什麼好呢？`, "line");
  await page.reload();
  await expectScreen(page, firstScreen, "line");
  assert.equal(await page.isChecked("#screen-reader"), false);
  assert.deepEqual(await tree(), []);
  await page.check("#screen-reader");
  await page.reload();
  await expectScreen(page, firstScreen, "line");
  await roomInTree();
  await page.close();
});

test("the page fits a phone's width and follows the window's size", async () => {
  const page = await openGame();
  await expectScreen(page, firstScreen, "line");
  const wide = await page.evaluate(() => window.ninerooms.terminal.cols);
  await page.setViewportSize({ width: 360, height: 640 });
  await page.waitForFunction((before) => window.ninerooms.terminal.cols < before, wide);
  const fits = await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
  assert.ok(fits, "the page is wider than a phone's screen");
  await page.close();
});

test("nothing was asked of any host but the local server", () => {
  assert.deepEqual([...hostsAsked], [new URL(origin).host]);
});
