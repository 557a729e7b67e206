// What the page's screen does besides the game: a log that only grows
// (so a screen reader speaks each new line once), the layout on phones
// and windows of every shape, the cost of a long turn and of a long
// resume, axe-core's rules, the themes, the text size, the typist's hint.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { expectLog, Fixture, logOf, setting, stepsOf, storedSave, tabIdentityOf, typeLine } from "./site-browser.mjs";

const fixture = new Fixture();
before(() => fixture.start());
after(() => fixture.stop());

const steps = (name) => stepsOf(fixture.transcripts, name);
const firstScreen = steps("quit-then-yes").steps[0].log;
const refusal = "錯誤的輸入！\n接下來該做什麼好呢？\n";

// Sends lines as a paste of them all, each played in turn.
function paste(page, lines) {
  return page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData("text/plain", text);
    document.getElementById("command").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, lines.map((line) => `${line}\n`).join(""));
}

test("the log only grows by elements of its own, one for each line, except when the game clears it", async () => {
  const revival = steps("end-of-input-after-revival");
  const coins = steps("pick-up-coins");
  const page = await fixture.open(`?seed=${coins.seed}`);
  await expectLog(page, firstScreen, "line");
  // One element for each line, in blocks.
  const lines = await page.$$eval("#log > div > *", (elements) => elements.map((element) => [element.nodeName, element.textContent]));
  assert.deepEqual(lines, firstScreen.split(/(?<=\n)/).map((line) => ["DIV", line]));
  // Every change to the log, and the nodes it held before each step.
  await page.evaluate(() => {
    const log = document.getElementById("log");
    window.changes = [];
    new MutationObserver((records) => {
      for (const record of records) {
        window.changes.push({
          type: record.type,
          added: [...record.addedNodes].map((node) => node.nodeName),
          removed: record.removedNodes.length,
          // A clear takes everything at once.
          all: record.previousSibling === null && record.nextSibling === null && record.target === log,
        });
      }
    }).observe(log, { childList: true, subtree: true, characterData: true, attributes: true });
    const textNodes = () => {
      const walker = document.createTreeWalker(log, NodeFilter.SHOW_TEXT);
      const nodes = [];
      while (walker.nextNode()) nodes.push(walker.currentNode);
      return nodes;
    };
    window.snapshot = () => {
      window.before = textNodes().map((node) => [node, node.data]);
      window.changes = [];
    };
    window.kept = () => window.before.every(([node, text]) => node.isConnected && node.data === text);
  });
  // `log` null: whatever the game shows.
  const step = async (what, act, log, waiting, clears) => {
    await page.evaluate(() => window.snapshot());
    await act();
    if (log === null) {
      await page.waitForFunction((state) => window.ninerooms.waiting === state, waiting);
    } else {
      await expectLog(page, log, waiting, what);
    }
    const { changes, kept } = await page.evaluate(() => ({ changes: window.changes, kept: window.kept() }));
    const removals = changes.filter((change) => change.removed > 0);
    assert.deepEqual(changes.filter((change) => change.type !== "childList"), [], `${what}: text or attributes rewritten`);
    assert.equal(removals.length, clears, `${what}: removals`);
    assert.ok(removals.every((change) => change.all), `${what}: a removal that is no clear`);
    if (clears === 0) assert.ok(kept, `${what}: a line already shown changed`);
    assert.ok(changes.some((change) => change.added.length > 0), `${what}: nothing added`);
    assert.ok(changes.every((change) => change.added.every((name) => name === "DIV" || name === "SPAN")), `${what}: ${JSON.stringify(changes)}`);
  };
  await step("a refusal", () => typeLine(page, "x"), `${firstScreen}x\n${refusal}`, "line", 0);
  await step("a move", () => typeLine(page, "e"), coins.steps[1].log, "line", 1);
  await step("the ferry's question", () => typeLine(page, "quit"), revival.steps[1].log, "answer", 1);
  await step("a pause", () => typeLine(page, "n"), revival.steps[2].log, "key", 0);
  await step("the pause released", () => page.keyboard.press("Space"), null, "line", 1);
  await step("a refusal after the pause", () => typeLine(page, "zz"), null, "line", 0);
  // The echoed line is shown, and hidden from a screen reader, which has just heard it typed.
  assert.deepEqual(
    await page.$$eval("#log [aria-hidden]", (elements) => elements.map((element) => element.textContent)),
    ["zz\n"],
  );
  await step("the ferry's question again", () => typeLine(page, "quit"), revival.steps[1].log, "answer", 1);
  await step("the ferry", () => typeLine(page, "y"), null, "key", 0);
  await step("the end", () => page.keyboard.press("Space"), null, "end", 0);
  // The pause's prompt and the end of its line, written apart: one line, its end inside it.
  const prompt = await page.$$eval("#log > div > div", (divs) =>
    divs.filter((div) => div.textContent.startsWith("請按任意鍵")).map((div) => [div.firstChild.textContent, [...div.children].map((child) => child.outerHTML)]),
  );
  assert.deepEqual(prompt, [["請按任意鍵繼續……", ["<span>\n</span>"]]]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Everything that must be on screen at once, without scrolling: every
// game button and the page's own, the input, and the log's newest line.
// The saves' buttons are in a menu: they are checked with it open.
const onScreen = "main button:not(dialog button):not(#save-controls button), #save-menu summary";

async function layoutOf(page, controls = onScreen) {
  // It may take the page a few frames to follow a change.
  let problems;
  for (let tries = 0; tries < 20; tries++) {
    problems = await layoutNow(page, controls);
    if (problems.length === 0) break;
    await page.waitForTimeout(100);
  }
  return problems;
}

function layoutNow(page, controls) {
  return page.evaluate((controls) => {
    const inside = (box) => box.top >= -0.5 && box.left >= -0.5 && box.bottom <= innerHeight + 0.5 && box.right <= innerWidth + 0.5;
    const log = document.getElementById("log");
    const logBox = log.getBoundingClientRect();
    const newest = log.lastElementChild.lastElementChild.getBoundingClientRect();
    const problems = [];
    for (const button of document.querySelectorAll(controls)) {
      const box = button.getBoundingClientRect();
      if (!inside(box) || box.width === 0) problems.push(`${button.textContent} off screen`);
      const range = document.createRange();
      range.selectNodeContents(button);
      const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
      if (tops.size !== 1 || button.scrollWidth > button.clientWidth) problems.push(`${button.textContent} wraps or overflows`);
    }
    if (!inside(document.getElementById("command").getBoundingClientRect())) problems.push("the input is off screen");
    // The title is shown whole, or kept for screen readers only.
    const title = document.querySelector("h1");
    if (title.clientWidth > 1 && title.scrollWidth > title.clientWidth) problems.push(`the title is cut: ${title.clientWidth} of ${title.scrollWidth} px`);
    if (!(inside(newest) && newest.top >= logBox.top - 0.5 && newest.bottom <= logBox.bottom + 0.5)) problems.push("the newest line is not in view");
    const page = document.scrollingElement;
    if (page.scrollHeight > innerHeight || page.scrollWidth > innerWidth) problems.push(`the page scrolls: ${page.scrollWidth}×${page.scrollHeight}`);
    return problems;
  }, controls);
}

const sizes = [
  [740, 360, true],
  [640, 360, true],
  [360, 740, true],
  [320, 568, true],
  [1280, 800, false],
];

test("at every size every button, the input and the newest line are on screen at once, and no label wraps", async () => {
  fs.mkdirSync(fixture.artifacts, { recursive: true });
  for (const [width, height, phone] of sizes) {
    for (const colorScheme of ["dark", "light"]) {
      const options = { viewport: { width, height }, colorScheme, ...(phone ? { deviceScaleFactor: 2, isMobile: true, hasTouch: true } : {}) };
      const page = await fixture.open("?seed=1", options);
      const what = `${width}×${height} ${colorScheme}`;
      await expectLog(page, firstScreen, "line", what);
      // A log longer than its window: the newest line must be scrolled to.
      await paste(page, Array(12).fill("x"));
      await expectLog(page, `${firstScreen}${"x\n錯誤的輸入！\n接下來該做什麼好呢？\n".repeat(12)}`, "line", what);
      await page.waitForTimeout(100);
      assert.deepEqual(await layoutOf(page), [], what);
      await page.screenshot({ path: path.join(fixture.artifacts, `screen-${width}x${height}-${colorScheme}.png`) });
      await page.click("#save-menu summary");
      assert.deepEqual(await layoutOf(page, "#save-controls button, #save-menu summary"), [], `${what}, the saves' menu open`);
      await page.screenshot({ path: path.join(fixture.artifacts, `screen-${width}x${height}-${colorScheme}-menu.png`) });
      await page.click("#save-menu summary");
      if (colorScheme === "dark") {
        // The largest text.
        for (let i = 0; i < 10; i++) if (await page.isEnabled("#larger")) await page.click("#larger");
        await page.waitForTimeout(100);
        assert.deepEqual(await layoutOf(page), [], `${what}, 字大`);
        // The soft keyboard open, as a viewport of the height left above it.
        if (phone) {
          await page.click("#smaller");
          await page.setViewportSize({ width, height: Math.round(height * (width > height ? 0.55 : 0.5)) });
          await page.focus("#command");
          const check = () => {
            const inside = (box) => box.top >= -0.5 && box.bottom <= innerHeight + 0.5;
            const log = document.getElementById("log").getBoundingClientRect();
            const newest = document.getElementById("log").lastElementChild.lastElementChild.getBoundingClientRect();
            return {
              input: inside(document.getElementById("command").getBoundingClientRect()),
              newest: inside(newest) && newest.top >= log.top - 0.5 && newest.bottom <= log.bottom + 0.5,
            };
          };
          // It may take the page a few frames to follow.
          await page.waitForFunction((source) => Object.values(eval(source)()).every(Boolean), `(${check})`, { timeout: 3000 }).catch(() => {});
          const visible = await page.evaluate(check);
          assert.deepEqual(visible, { input: true, newest: true }, `${what} with the keyboard open at ${width}×${Math.round(height * (width > height ? 0.55 : 0.5))}`);
          await page.screenshot({ path: path.join(fixture.artifacts, `screen-${width}x${height}-keyboard.png`) });
        }
      }
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  }
});

test("an Enter costs no more after 1,500 refused lines in one turn than at its start", async () => {
  const page = await fixture.open("?seed=1");
  await expectLog(page, firstScreen, "line");
  // Each Enter from its key to the answer laid out, the median of 25.
  const enters = () =>
    page.evaluate(async () => {
      const input = document.getElementById("command");
      const log = document.getElementById("log");
      const times = [];
      for (let i = 0; i < 25; i++) {
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        const newest = () => log.lastElementChild.lastElementChild;
        const before = newest();
        const start = performance.now();
        input.value = "x";
        input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
        while (window.ninerooms.waiting !== "line" || newest() === before || newest().textContent !== "接下來該做什麼好呢？\n") await new Promise((resolve) => setTimeout(resolve, 0));
        void log.getBoundingClientRect().height;
        void log.scrollHeight;
        times.push(performance.now() - start);
      }
      return times.sort((a, b) => a - b)[12];
    });
  const early = await enters();
  await paste(page, Array(1500).fill("x"));
  await page.waitForFunction(() => document.querySelectorAll("#log > div > div").length >= 5 + 3 * 25 + 3 * 1500 && window.ninerooms.waiting === "line", null, {
    timeout: 120000,
  });
  const late = await enters();
  console.log(`an Enter at the turn's start: ${early.toFixed(1)} ms; after 1,500 refused lines: ${late.toFixed(1)} ms`);
  assert.ok(late <= 2 * early + 15, `${late.toFixed(1)} ms after 1,500 lines against ${early.toFixed(1)} ms at first`);
  await page.context().close();
});

test("a resume of a long journal says so before the module runs, stays drawn while it replays, then shows the game", async () => {
  const context = await fixture.context();
  const page = await context.newPage();
  await page.goto(`${fixture.origin}/?seed=1`);
  await expectLog(page, firstScreen, "line");
  const entries = 50000;
  const id = await tabIdentityOf(page);
  await page.evaluate(({ id, count }) => {
    const journal = `ninerooms-save 1\nseed 1\n${"line x\n".repeat(count)}`;
    localStorage.setItem(`ninerooms.game.${id}`, JSON.stringify({ saved: Date.now(), journal }));
  }, { id, count: entries });
  // When the line comes, whether the game's module had run by then, and
  // how many frames the page draws while the line is shown.
  await page.addInitScript(() => {
    window.resuming = null;
    // When the game's module is first started.
    WebAssembly.Instance = new Proxy(WebAssembly.Instance, {
      construct(target, args) {
        window.moduleStarted ??= performance.now();
        return Reflect.construct(target, args);
      },
    });
    document.addEventListener("DOMContentLoaded", () => {
      window.parsed = performance.now();
      const notice = document.getElementById("notice");
      new MutationObserver(() => {
        if (window.resuming === null && notice.textContent !== "") {
          window.resuming = { at: performance.now(), text: notice.textContent, moduleRan: window.moduleStarted !== undefined, frames: 0 };
          const count = () => {
            if (notice.textContent === "") return;
            window.resuming.frames++;
            requestAnimationFrame(count);
          };
          requestAnimationFrame(count);
        }
      }).observe(notice, { childList: true, characterData: true, subtree: true });
    });
  });
  await page.reload();
  await page.waitForFunction(() => window.ninerooms?.waiting === "line", null, { timeout: 120000 });
  const { resuming, parsed, done, lines, notice } = await page.evaluate(() => ({
    resuming: window.resuming,
    parsed: window.parsed,
    done: performance.now(),
    lines: document.querySelectorAll("#log > div > div").length,
    notice: document.getElementById("notice").textContent,
  }));
  console.log(
    `a resume of ${entries} entries: the page parsed at ${parsed.toFixed(0)} ms, the line that says so at ${resuming?.at.toFixed(0)} ms, the game at ${done.toFixed(0)} ms, ${resuming?.frames} frames drawn meanwhile`,
  );
  assert.equal(lines, 5 + 3 * entries);
  assert.equal(notice, "", "the line stays after the resume");
  assert.equal(resuming.text, "正在接續上次的遊戲……");
  // The line comes before the game's module has even run, and stays drawn
  // while the replay goes on: the page keeps drawing frames. The bound in
  // time is loose, for a loaded machine; the replay itself takes seconds.
  assert.equal(resuming.moduleRan, false);
  assert.ok(resuming.frames >= 5, `${resuming.frames} frames drawn during the replay`);
  assert.ok(resuming.at - parsed < 3000, `the line came ${resuming.at - parsed} ms after the page was parsed`);
  await context.close();
});

// axe-core's rules, best practice included, on the page as it is now.
async function axeViolations(page) {
  if (!(await page.evaluate(() => "axe" in window))) {
    await page.addScriptTag({ path: path.join(setting("NINEROOMS_NODE_MODULES"), "axe-core", "axe.min.js") });
  }
  const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return violations.map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
}

test("axe-core finds nothing at the first screen, a pause, the ferry's question and the end, dark and light, desktop and phone", async () => {
  const game = steps("quit-then-yes");
  for (const options of [{}, { colorScheme: "light" }, { viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true }]) {
    const page = await fixture.open(`?seed=${game.seed}`, options);
    const what = JSON.stringify(options);
    await expectLog(page, game.steps[0].log, "line");
    assert.deepEqual(await axeViolations(page), [], `the first screen ${what}`);
    await typeLine(page, "quit");
    await page.waitForFunction(() => window.ninerooms.waiting === "answer");
    assert.deepEqual(await axeViolations(page), [], `the ferry's question ${what}`);
    await page.getByRole("button", { name: "新遊戲" }).click();
    assert.deepEqual(await axeViolations(page), [], `新遊戲's question ${what}`);
    await page.keyboard.press("Escape");
    await page.focus("#command");
    await typeLine(page, "y");
    await page.waitForFunction(() => window.ninerooms.waiting === "key");
    assert.deepEqual(await axeViolations(page), [], `a pause ${what}`);
    await page.keyboard.press("Space");
    await page.waitForFunction(() => window.ninerooms.waiting === "end");
    assert.deepEqual(await axeViolations(page), [], `the end ${what}`);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test("a light theme when the system asks for one, the dark one otherwise, each declared as a color-scheme", async () => {
  for (const [colorScheme, background, scheme] of [
    ["dark", "rgb(0, 0, 0)", "dark"],
    ["light", "rgb(255, 255, 255)", "light"],
  ]) {
    const page = await fixture.open("?seed=1", { colorScheme });
    await expectLog(page, firstScreen, "line");
    const look = await page.evaluate(() => {
      const style = getComputedStyle(document.documentElement);
      return { background: style.backgroundColor, scheme: style.colorScheme, meta: document.querySelector('meta[name="color-scheme"]').content };
    });
    assert.deepEqual(look, { background, scheme, meta: "dark light" }, colorScheme);
    await page.context().close();
  }
});

test("字大 and 字小 change the log's text size, and the choice outlives a reload", async () => {
  const page = await fixture.open("?seed=1");
  await expectLog(page, firstScreen, "line");
  const size = () => page.$eval("#log", (log) => parseFloat(getComputedStyle(log).fontSize));
  const inputSize = () => page.$eval("#command", (element) => parseFloat(getComputedStyle(element).fontSize));
  assert.equal(await size(), 16);
  await page.getByRole("button", { name: "字大" }).click();
  await page.getByRole("button", { name: "字大" }).click();
  assert.equal(await size(), 20);
  assert.equal(await inputSize(), 16);
  await page.reload();
  await expectLog(page, firstScreen, "line");
  assert.equal(await size(), 20);
  for (let i = 0; i < 12; i++) if (await page.isEnabled("#smaller")) await page.click("#smaller");
  assert.equal(await size(), 12);
  assert.equal(await page.isDisabled("#smaller"), true);
  assert.equal(await page.isEnabled("#larger"), true);
  await page.reload();
  await expectLog(page, firstScreen, "line");
  assert.equal(await size(), 12);
  await page.context().close();
});

// An init script: the log's font sizes in the frames that show some of
// its text, in window.logSizes.
function watchTheLogSize() {
  window.logSizes = [];
  const look = () => {
    const log = document.getElementById("log");
    if (log !== null && log.innerText.trim() !== "") {
      const size = getComputedStyle(log).fontSize;
      if (window.logSizes.at(-1) !== size) window.logSizes.push(size);
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

test("a text size kept is the log's from its first frame on, in a reload that resumes and in a new tab that takes up a game", async () => {
  const game = steps("pick-up-coins");
  const page = await fixture.open(`?seed=${game.seed}`);
  await expectLog(page, game.steps[0].log, "line");
  await page.getByRole("button", { name: "字大" }).click();
  await page.getByRole("button", { name: "字大" }).click();
  await typeLine(page, game.steps[0].type);
  await expectLog(page, game.steps[1].log, "line");
  await storedSave(page);
  await page.context().addInitScript(watchTheLogSize);
  await page.reload();
  await expectLog(page, game.steps[1].log, "line");
  assert.deepEqual(await page.evaluate(() => window.logSizes), ["20px"], "the reload");
  // A tab without ?seed= takes up the game once the first tab has gone.
  await page.goto("about:blank");
  const other = await page.context().newPage();
  await other.goto(`${fixture.origin}/`);
  await expectLog(other, game.steps[1].log, "line");
  assert.deepEqual(await other.evaluate(() => window.logSizes), ["20px"], "the new tab");
  await page.context().close();
});

test("lines typed for the buttons' words or with a Chinese keyboard get a hint outside the log; the game gets them as typed", async () => {
  const page = await fixture.open("?seed=1");
  await expectLog(page, firstScreen, "line");
  const cases = [
    ["北", true],
    ["撿", true],
    ["撿金幣", true],
    ["交出金幣", true],
    ["戰鬥", true],
    ["逃走", true],
    ["交出", true],
    ["放棄", true],
    ["南", true],
    ["東", true],
    ["西", true],
    ["ㄙ", true],
    ["ㄘㄜˇ", true],
    ["˙", true],
    ["ｎ", true],
    ["ｇｅｔ ｃｏｉｎｓ", true],
    ["Ｎ", true],
    ["北方", false],
    ["x", false],
    ["N", false],
    ["金幣", false],
  ];
  let log = firstScreen;
  for (const [line, hinted] of cases) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.insertText", { text: line });
    await page.keyboard.press("Enter");
    log += `${line}\n${refusal}`;
    await expectLog(page, log, "line", line);
    const hint = await page.textContent("#typing-hint");
    assert.equal(hint !== "", hinted, `${line}: ${hint}`);
    if (hinted) assert.match(hint, /小寫英文字母.*n、s、e、w.*get coins、fight、flee、drop、quit/);
  }
  const saved = JSON.parse(await storedSave(page)).journal;
  assert.equal(saved, `ninerooms-save 1\nseed 1\n${cases.map(([line]) => `line ${line}\n`).join("")}`);
  // The hint is no part of the log, and a line that needs none takes it away.
  assert.equal(await page.$eval("#typing-hint", (hint) => hint.closest("#log")), null);
  await page.context().close();
});
