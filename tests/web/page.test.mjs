// The page in Debian's Chromium, played as a person plays it: typed lines,
// a paste, an input method, the buttons, the pause, the keyboard's focus.
// The logs expected are those of the transcripts, which the native build
// plays with the same seeds.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { buttonsAt, enabledButtons, expectLog, Fixture, logOf, stepsOf, typeLine } from "./site-browser.mjs";

const fixture = new Fixture();
before(() => fixture.start());
after(() => fixture.stop());

const steps = (name) => stepsOf(fixture.transcripts, name);

// Two frames of the page's own work, so that a test can say what did not happen.
function settle(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
}

const firstScreen = steps("quit-then-yes").steps[0].log;

for (const name of ["pick-up-coins", "flee", "fight-won", "refusals", "walk-the-grid"]) {
  test(`?seed=N plays the transcript ${name} typed: each log, the buttons that fit, the end`, async () => {
    const game = steps(name);
    const page = await fixture.open(`?seed=${game.seed}`);
    for (const [i, step] of game.steps.entries()) {
      await expectLog(page, step.log, step.waiting, `step ${i}`);
      assert.deepEqual(await enabledButtons(page), buttonsAt[step.waiting], `the buttons at step ${i}`);
      if (step.waiting === "key") {
        await page.keyboard.press("Space");
      } else {
        await typeLine(page, step.type);
      }
    }
    await expectLog(page, game.end, "end");
    assert.deepEqual(await enabledButtons(page), []);
    assert.equal(await page.inputValue("#command"), "");
    // A key starts a new game, from the program's first state.
    await page.keyboard.press("Enter");
    await expectLog(page, firstScreen, "line");
    assert.equal(await page.evaluate(() => window.ninerooms.games), 2);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test("the line is echoed after its prompt; Backspace edits it; ArrowUp and ArrowDown walk the lines sent", async () => {
  const game = steps("pick-up-coins");
  const page = await fixture.open(`?seed=${game.seed}`);
  await expectLog(page, game.steps[0].log, "line");
  await typeLine(page, "x");
  await expectLog(page, `${game.steps[0].log}x\n錯誤的輸入！\n接下來該做什麼好呢？\n`, "line");
  await page.keyboard.type("wx");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Backspace");
  await typeLine(page, "e");
  await expectLog(page, game.steps[1].log, "line");
  await page.keyboard.type("get c");
  const walk = [
    ["ArrowUp", "e"],
    ["ArrowUp", "x"],
    ["ArrowUp", "x"],
    ["ArrowDown", "e"],
    ["ArrowDown", "get c"],
    ["ArrowDown", "get c"],
  ];
  for (const [key, value] of walk) {
    await page.keyboard.press(key);
    assert.equal(await page.inputValue("#command"), value, `after ${key}`);
  }
  await typeLine(page, "oins");
  await expectLog(page, game.steps[2].log, "line");
  await page.context().close();
});

test("a paste of several lines plays them one by one; the unfinished last line stays in the input", async () => {
  const game = steps("pick-up-coins");
  const page = await fixture.open(`?seed=${game.seed}`);
  await expectLog(page, game.steps[0].log, "line");
  // Up to the walk back west, line ends of every kind, pasted over a selection.
  const lines = game.steps.slice(0, 10).map((step) => step.type);
  assert.equal(lines.at(-1), "w");
  const script = `${lines.slice(0, 4).join("\r\n")}\r\n${lines.slice(4).join("\n")}\ng co`;
  await page.keyboard.type("zzz");
  await page.keyboard.press("Shift+Home");
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData("text/plain", text);
    const event = new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true });
    document.getElementById("command").dispatchEvent(event);
  }, script);
  await expectLog(page, game.steps[10].log, "line");
  assert.equal(await page.inputValue("#command"), "g co");
  await typeLine(page, "ins");
  await expectLog(page, game.steps[11].log, "line");
  await page.context().close();
});

test("Enter during an input method's composition does not send the line", async () => {
  const game = steps("pick-up-coins");
  const page = await fixture.open(`?seed=${game.seed}`);
  await expectLog(page, game.steps[0].log, "line");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.imeSetComposition", { text: "ㄜ", selectionStart: 1, selectionEnd: 1 });
  await page.keyboard.press("Enter");
  await settle(page);
  assert.equal(await logOf(page), game.steps[0].log);
  assert.equal(await page.inputValue("#command"), "ㄜ");
  await cdp.send("Input.insertText", { text: "e" });
  await page.keyboard.press("Enter");
  await expectLog(page, game.steps[1].log, "line");
  await page.context().close();
});

test("each button sends its command as if typed, and the game answers it as it answers the typed word", async () => {
  // One game pressed and one typed, the same seed, step by step.
  const pressed = await fixture.open("?seed=256");
  const typed = await fixture.open("?seed=256");
  const moves = [
    ["北 n", "n"],
    ["南 s", "s"],
    ["西 w", "w"],
    ["東 e", "e"],
    ["撿金幣 get coins", "get coins"],
    ["戰鬥 fight", "fight"],
    ["逃走 flee", "flee"],
    ["交出金幣 drop", "drop"],
    ["放棄 quit", "quit"],
    ["否 n", "n"],
    ["繼續", null],
    ["放棄 quit", "quit"],
    ["是 y", "y"],
    ["繼續", null],
  ];
  const waitingOf = (name) => Object.keys(buttonsAt).find((waiting) => buttonsAt[waiting].includes(name));
  let log = firstScreen;
  let echoes = 0;
  for (const [name, line] of moves) {
    await expectLog(typed, log, waitingOf(name), `before ${name}`);
    await expectLog(pressed, log, waitingOf(name), `before ${name}`);
    await pressed.getByRole("button", { name, exact: true }).click();
    if (line === null) {
      await typed.keyboard.press("Space");
    } else {
      await typeLine(typed, line);
    }
    await typed.waitForFunction(() => window.ninerooms.waiting !== "nothing");
    const answered = await logOf(typed);
    // Where the answer does not clear the log, the command shows after its prompt.
    if (line !== null && answered.startsWith(log)) {
      assert.ok(answered.startsWith(`${log}${line}\n`), `${name} is shown typed`);
      echoes++;
    }
    log = answered;
  }
  assert.ok(echoes >= 4, "few commands were answered without a clear");
  await expectLog(pressed, log, "end");
  assert.match(log, /遊戲結束/);
  await pressed.context().close();
  await typed.context().close();
});

test("a pause waits for a key, a click on the log or 繼續; the key is neither shown nor read", async () => {
  const game = steps("end-of-input-after-revival");
  const page = await fixture.open(`?seed=${game.seed}`);
  const revived = game.steps[2];
  assert.equal(revived.waiting, "key");
  for (const release of ["key", "click", "button"]) {
    await expectLog(page, firstScreen, "line", `before the ${release}`);
    await typeLine(page, "quit");
    await expectLog(page, game.steps[1].log, "answer");
    await typeLine(page, "n");
    await expectLog(page, revived.log, "key");
    await page.waitForTimeout(500);
    assert.equal(await logOf(page), revived.log, "the log changed while the pause waited");
    assert.equal(await page.evaluate(() => window.ninerooms.waiting), "key");
    // Tab moves the focus and leaves the pause waiting.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => window.ninerooms.waiting), "key");
    await page.keyboard.press("Shift+Tab");
    if (release === "key") {
      await page.keyboard.press("x");
    } else if (release === "click") {
      await page.click("#log");
    } else {
      await page.getByRole("button", { name: "繼續" }).click();
    }
    await expectLog(page, firstScreen, "line", `after the ${release}`);
    assert.equal(await page.inputValue("#command"), "");
    await page.focus("#command");
  }
  await page.context().close();
});

test("the saves' menu and 之前的畫面 take their own keys and clicks, and a pause behind them waits", async () => {
  const game = steps("end-of-input-after-revival");
  const page = await fixture.open(`?seed=${game.seed}`);
  const revived = game.steps[2];
  const menuOpen = () => page.$eval("#save-menu", (menu) => menu.open);
  const focusInMenu = () => page.evaluate(() => document.activeElement.closest("#save-menu") !== null);
  await expectLog(page, firstScreen, "line");
  // At the prompt Space opens the menu instead of going to the input, and
  // Escape closes it with the focus left on it.
  await page.focus("#save-menu summary");
  await page.keyboard.press(" ");
  assert.equal(await menuOpen(), true);
  assert.equal(await page.inputValue("#command"), "");
  await page.keyboard.press("Escape");
  assert.equal(await menuOpen(), false);
  assert.equal(await focusInMenu(), true);
  await page.focus("#command");
  await typeLine(page, "quit");
  await expectLog(page, game.steps[1].log, "answer");
  await typeLine(page, "n");
  await expectLog(page, revived.log, "key");
  // At a pause Enter opens the menu; Escape and a click on the log close it.
  await page.focus("#save-menu summary");
  await page.keyboard.press("Enter");
  assert.equal(await menuOpen(), true);
  await page.keyboard.press("Escape");
  assert.equal(await menuOpen(), false);
  await page.keyboard.press("Enter");
  assert.equal(await menuOpen(), true);
  await page.click("#log", { position: { x: 5, y: 5 } });
  assert.equal(await menuOpen(), false);
  // The dialog keeps the keys that scroll and close it.
  await page.click("#save-menu summary");
  await page.click("#show-earlier");
  for (const key of ["PageDown", "ArrowDown", "x", "Escape"]) await page.keyboard.press(key);
  assert.equal(await page.$eval("#earlier", (dialog) => dialog.open), false);
  // Its own button closes it and leaves the menu as it was, with the focus.
  await page.click("#show-earlier");
  await page.click("#close-earlier");
  assert.equal(await menuOpen(), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), "show-earlier");
  await page.waitForTimeout(200);
  assert.equal(await logOf(page), revived.log);
  assert.equal(await page.evaluate(() => window.ninerooms.waiting), "key");
  // The pause still takes its key.
  await page.keyboard.press("x");
  await expectLog(page, firstScreen, "line");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("typed-ahead lines wait for their reads in order and are not carried into a new game", async () => {
  const page = await fixture.open("?seed=1");
  const ended = steps("quit-then-yes");
  await expectLog(page, firstScreen, "line");
  const paste = (text) =>
    page.evaluate((lines) => {
      const data = new DataTransfer();
      data.setData("text/plain", lines);
      document.getElementById("command").dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
  // Lines left over at a pause, then 「新遊戲」.
  await paste("quit\ny\ne\nw\n");
  await expectLog(page, ended.steps[2].log.replace("yes\n", "y\n"), "key");
  await page.getByRole("button", { name: "新遊戲" }).click();
  await expectLog(page, firstScreen, "line");
  await settle(page);
  assert.equal(await logOf(page), firstScreen);
  // Lines left over at the end of a game, then a key.
  await paste("quit\ny\ne\n");
  await expectLog(page, ended.steps[2].log.replace("yes\n", "y\n"), "key");
  await page.keyboard.press("Space");
  await expectLog(page, ended.end.replace("yes\n", "y\n"), "end");
  await page.keyboard.press("Space");
  await expectLog(page, firstScreen, "line");
  await settle(page);
  assert.equal(await logOf(page), firstScreen);
  await page.context().close();
});

test("Tab reaches the buttons with a visible focus, and typing anywhere goes to the input line", async () => {
  const game = steps("end-of-input-after-revival");
  const page = await fixture.open(`?seed=${game.seed}`);
  await expectLog(page, firstScreen, "line");
  const focused = () =>
    page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return { name: element.id === "command" ? "指令" : element.textContent, outline: `${style.outlineStyle} ${style.outlineWidth}` };
    });
  assert.equal((await focused()).name, "指令");
  await page.keyboard.press("Tab");
  assert.deepEqual(await focused(), { name: "北 n", outline: "solid 3px" });
  await page.keyboard.press("Tab");
  assert.equal((await focused()).name, "西 w");
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Shift+Tab");
  assert.equal((await focused()).name, "指令");
  // Typed with the focus on a button or nowhere.
  await page.keyboard.press("Tab");
  await typeLine(page, "quit");
  await expectLog(page, game.steps[1].log, "answer");
  await page.click("h1");
  await typeLine(page, "n");
  await expectLog(page, game.steps[2].log, "key");
  // At a pause Tab goes to 繼續, whose Enter releases it and gives the focus back.
  await page.focus("#command");
  await page.keyboard.press("Tab");
  assert.deepEqual(await focused(), { name: "繼續", outline: "solid 3px" });
  await page.keyboard.press("Enter");
  await expectLog(page, firstScreen, "line");
  assert.equal((await focused()).name, "指令");
  fs.mkdirSync(fixture.artifacts, { recursive: true });
  await page.screenshot({ path: path.join(fixture.artifacts, "desktop.png") });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
