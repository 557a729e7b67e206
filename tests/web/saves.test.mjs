// The page's save file, transcript, shared link and earlier screens, in
// Debian's Chromium: a save taken from the page plays on at a pipe and the
// other way round, a link shows another browser the same screen, and every
// bad file or link is refused in one Chinese line with nothing touched.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { expectLog, Fixture, logOf, setting, stepsOf, storedSave, tabIdentityOf, waitForLog, written } from "./site-browser.mjs";

const fixture = new Fixture();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-saves-"));
before(() => fixture.start());
after(async () => {
  await fixture.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const steps = (name) => stepsOf(fixture.transcripts, name);

// The native game, from the build tree of the dev preset, for the rows
// that cross from the page to a pipe and back.
const native = process.env.NINEROOMS_NATIVE ?? "";
const nativeMissing = fs.existsSync(native) ? false : `no native game at "${native}" (NINEROOMS_NATIVE)`;

function playAtPipe(args, input) {
  return execFileSync(native, args, { input, env: { LANG: "C.UTF-8" } }).toString("utf8");
}

const sinceLastClear = (output) => output.slice(output.lastIndexOf("\f") + 1);

// Plays the first `count` steps of a transcript on the page.
async function playSteps(page, game, count) {
  for (const step of game.steps.slice(0, count)) {
    await expectLog(page, step.log, step.waiting);
    if (step.waiting === "key") {
      await page.keyboard.press("Space");
    } else {
      await page.keyboard.type(step.type);
      await page.keyboard.press("Enter");
    }
  }
  await expectLog(page, game.steps[count].log, game.steps[count].waiting);
}

// The save controls are in a menu of the heading.
async function press(page, button) {
  if (!(await page.$eval("#save-menu", (menu) => menu.open))) await page.getByText("存檔與分享").click();
  await page.getByRole("button", { name: button }).click();
}

async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent("download"), press(page, button)]);
  return fs.readFileSync(await file.path(), "utf8");
}

// The save of the game in the tab, as it stores it; null when it has none.
const journalOf = async (page) => {
  const saved = await storedSave(page);
  return saved === null ? null : JSON.parse(saved).journal;
};
const savesOf = async (page) => {
  await written(page);
  return page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("ninerooms.game.")).sort());
};
const noticeOf = (page) => page.$eval("#notice", (notice) => notice.textContent);

// The lines typed for the first `count` steps, for a pipe.
function typedFor(game, count) {
  return game.steps
    .slice(0, count)
    .filter((step) => step.waiting !== "key")
    .map((step) => `${step.type}\n`)
    .join("");
}

test("a save downloaded on the page takes up at a pipe to the same screen, and a pipe's save opens on the page", { skip: nativeMissing }, async () => {
  const game = steps("fight-won");
  // At a command after a move, after a fight, after a wall, and at the
  // ferry's question: where a pipe's input ends too.
  for (const count of [1, 5, 6, 18]) {
    assert.notEqual(game.steps[count].waiting, "key");
    const page = await fixture.open(`?seed=${game.seed}`);
    await playSteps(page, game, count);
    assert.equal(await page.$eval("#seed", (seed) => seed.textContent), `種子 ${game.seed}`);
    const saved = await download(page, "下載存檔");
    const file = path.join(scratch, `page-${count}.save`);
    fs.writeFileSync(file, saved);
    const typed = typedFor(game, count);
    const straight = playAtPipe(["--seed", String(game.seed)], typed);
    assert.equal(playAtPipe(["--save", file], ""), sinceLastClear(straight), `taken up after step ${count}`);
    // The same entries as the pipe's own save, but for the keys the page
    // pressed where the pipe read none.
    const pipeSave = path.join(scratch, `pipe-${count}.save`);
    fs.rmSync(pipeSave, { force: true });
    playAtPipe(["--seed", String(game.seed), "--save", pipeSave], typed);
    assert.equal(saved.replace(/^key$/gm, "nokey"), fs.readFileSync(pipeSave, "utf8"));
    // And the pipe's save opens on another page to the step's screen.
    const other = await fixture.open();
    await other.waitForFunction(() => window.ninerooms.waiting === "line");
    await other.setInputFiles("#save-file", pipeSave);
    await expectLog(other, game.steps[count].log, game.steps[count].waiting, `opened after step ${count}`);
    assert.equal(await journalOf(other), saved.replace(/^key$/gm, "nokey"));
    await other.context().close();
    await page.context().close();
  }
});

test("the transcript downloaded at the end of a game is the one --transcript writes", { skip: nativeMissing }, async () => {
  const game = steps("fight-won");
  const page = await fixture.open(`?seed=${game.seed}`);
  await playSteps(page, game, game.steps.length - 1);
  await page.keyboard.press("Space");
  await expectLog(page, game.end, "end");
  const transcript = await download(page, "下載文字紀錄");
  const file = path.join(scratch, "native.txt");
  fs.rmSync(file, { force: true });
  playAtPipe(["--seed", String(game.seed), "--transcript", file], typedFor(game, game.steps.length));
  assert.equal(transcript, fs.readFileSync(file, "utf8"));
  // Its save is marked as ended.
  assert.match(await download(page, "下載存檔"), /\nend\n$/);
  await page.context().close();
});

test("a shared link shows a second browser the first one's screen, and leaves its saved game alone", async () => {
  const game = steps("flee");
  const first = await fixture.open(`?seed=${game.seed}`);
  await first.context().grantPermissions(["clipboard-read", "clipboard-write"]);
  await playSteps(first, game, 6);
  await press(first, "分享這一局");
  await first.waitForFunction(() => document.getElementById("notice").textContent !== "");
  assert.equal(await noticeOf(first), "這一局的連結已複製到剪貼簿。");
  const link = await first.evaluate(() => navigator.clipboard.readText());
  assert.match(link, /^http:\/\/[^#?]+\/#save=[A-Za-z0-9_-]+$/);
  const screen = { log: await logOf(first), waiting: await first.evaluate(() => window.ninerooms.waiting) };

  // The second browser has a game of its own, which the link leaves alone.
  const second = await fixture.open("?seed=5");
  await second.waitForFunction(() => window.ninerooms.waiting === "line");
  await second.keyboard.type("e");
  await second.keyboard.press("Enter");
  await second.waitForFunction(() => window.ninerooms.waiting === "line" && document.getElementById("log").textContent.includes("此地"));
  const kept = await journalOf(second);
  const saves = await savesOf(second);
  assert.equal(saves.length, 1);
  const shared = await second.context().newPage();
  await shared.goto(link);
  assert.deepEqual(await waitForLog(shared, screen.log, screen.waiting), screen);
  await shared.keyboard.type("n");
  await shared.keyboard.press("Enter");
  await shared.waitForFunction(() => window.ninerooms.waiting !== "nothing");
  // The shared game is a game of its own, kept nowhere.
  assert.notEqual(await tabIdentityOf(shared), await tabIdentityOf(second));
  assert.equal(await journalOf(shared), null);
  assert.deepEqual(await savesOf(shared), saves);
  assert.equal(await journalOf(second), kept);
  await shared.reload();
  assert.deepEqual(await waitForLog(shared, screen.log, screen.waiting), screen);
  assert.deepEqual(await savesOf(shared), saves);

  // Where the clipboard is refused, the link is shown, selected.
  const refused = await fixture.open(`?seed=${game.seed}`);
  await refused.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException("denied", "NotAllowedError"));
  });
  await refused.waitForFunction(() => window.ninerooms.waiting === "line");
  await press(refused, "分享這一局");
  await refused.waitForFunction(() => !document.getElementById("share-link").hidden);
  const selected = await refused.evaluate(() => {
    const field = document.getElementById("share-link");
    return { value: field.value, selected: field.value.slice(field.selectionStart, field.selectionEnd) };
  });
  assert.match(selected.value, /#save=/);
  assert.equal(selected.selected, selected.value);
  assert.equal(await noticeOf(refused), "瀏覽器不讓這一頁寫入剪貼簿：請複製「存檔與分享」中選取的連結。");
  // The link is of the game as it stood: it goes with the menu, and so
  // does the line about it.
  await refused.keyboard.press("Escape");
  await refused.waitForFunction(() => document.getElementById("share-link").hidden);
  assert.equal(await noticeOf(refused), "");
  await refused.context().close();
  await second.context().close();
  await first.context().close();
});

test("a bad file or link is refused in one Chinese line; the game in the tab and the saved game stay as they were", async () => {
  const page = await fixture.open("?seed=7");
  await page.waitForFunction(() => window.ninerooms.waiting === "line");
  await page.keyboard.type("e");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.ninerooms.waiting === "line" && document.getElementById("log").textContent.includes("此地的出口有( w"));
  const before = { log: await logOf(page), journal: await journalOf(page) };
  const files = [
    ["not a save", "e\nfight\n", "這不是 ninerooms 的存檔。遊戲照舊進行。"],
    ["cut short in its head", "ninerooms-sa", "這不是 ninerooms 的存檔。遊戲照舊進行。"],
    ["another version", "ninerooms-save 2\nseed 7\n", "這是第 2 版格式的存檔，這一頁只能讀第 1 版。遊戲照舊進行。"],
    ["an edited line", "ninerooms-save 1\nseed 7\nline e\njump\n", "存檔的第 4 行不是存檔的項目：檔案被改過。遊戲照舊進行。"],
    ["not UTF-8", "ninerooms-save 1\nseed 7\nline \xff\n", "這不是 ninerooms 的存檔：它不是 UTF-8 文字。遊戲照舊進行。"],
    ["entries that do not fit", "ninerooms-save 1\nseed 7\nkey\n", "這個存檔與遊戲對不上，沒有載入：遊戲照舊進行。"],
    ["entries after the game's end", "ninerooms-save 1\nseed 7\nline quit\nanswer y\nkey\nline e\n", "這個存檔與遊戲對不上，沒有載入：遊戲照舊進行。"],
  ];
  for (const [what, bytes, line] of files) {
    const file = path.join(scratch, "bad.save");
    fs.writeFileSync(file, Buffer.from(bytes, "latin1"));
    await page.evaluate(() => {
      document.getElementById("notice").textContent = "";
    });
    await page.setInputFiles("#save-file", file);
    await page.waitForFunction(() => document.getElementById("notice").textContent !== "");
    assert.equal(await noticeOf(page), line, what);
    assert.equal(await logOf(page), before.log, what);
    assert.equal(await journalOf(page), before.journal, what);
    assert.equal(await page.evaluate(() => window.ninerooms.games), 1, what);
  }
  // Once the tab is closed, a new tab takes its game up: a bad link does
  // too, untouched.
  const context = page.context();
  await page.close();
  const good = Buffer.from("ninerooms-save 1\nseed 7\nline e\n").toString("base64url");
  const links = [
    ["cut short", `#save=${good.slice(0, -4)}`, "這個連結不完整或被改過：遊戲沒有載入。"],
    ["edited", `#save=${good.slice(0, 10)}!${good.slice(11)}`, "這個連結不完整或被改過：遊戲沒有載入。"],
    ["another version", `#save=${Buffer.from("ninerooms-save 9\nseed 7\n").toString("base64url")}`, "這個連結載入不了：這是第 9 版格式的存檔，這一頁只能讀第 1 版。"],
    ["huge", `#save=${"A".repeat(70000)}`, "這個連結太長，不是這一頁做的：遊戲沒有載入。"],
  ];
  for (const [what, fragment, line] of links) {
    const tab = await context.newPage();
    await tab.goto(`${fixture.origin}/${fragment}`);
    await tab.waitForFunction(() => window.ninerooms.waiting === "line");
    assert.equal(await noticeOf(tab), line, what);
    // The saved game is taken up instead, untouched.
    assert.equal(await logOf(tab), before.log, what);
    assert.equal(await journalOf(tab), before.journal, what);
    await tab.close();
  }
  await context.close();
});

test("a save opened from the device is a new game of this tab under a new identity, which a reload resumes; the game it leaves stays saved", async () => {
  const page = await fixture.open("?seed=7");
  await page.waitForFunction(() => window.ninerooms.waiting === "line");
  await page.keyboard.type("e");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.ninerooms.waiting === "line" && document.getElementById("log").textContent.includes("此地的出口有( w"));
  const left = { id: await tabIdentityOf(page), journal: await journalOf(page) };
  const text = "ninerooms-save 1\nseed 9\nline x\n";
  const file = path.join(scratch, "opened.save");
  fs.writeFileSync(file, text);
  await page.setInputFiles("#save-file", file);
  await page.waitForFunction(() => window.ninerooms.games === 2 && window.ninerooms.waiting === "line");
  assert.notEqual(await tabIdentityOf(page), left.id);
  assert.equal(await journalOf(page), text);
  assert.equal(await page.$eval("#seed", (seed) => seed.textContent), "種子 9");
  assert.equal(await page.evaluate((key) => JSON.parse(localStorage.getItem(key)).journal, `ninerooms.game.${left.id}`), left.journal);
  const screen = await logOf(page);
  assert.match(screen, /x\n錯誤的輸入！\n/);
  await page.reload();
  await expectLog(page, screen, "line", "the opened game resumed");
  assert.equal(await page.evaluate((key) => JSON.parse(localStorage.getItem(key)).journal, `ninerooms.game.${left.id}`), left.journal);
  await page.context().close();
});

test("the earlier screens of a game are listed in order, read-only, each under its heading", async () => {
  const game = steps("fight-won");
  const page = await fixture.open(`?seed=${game.seed}`);
  await playSteps(page, game, 11);
  await press(page, "之前的畫面");
  const dialog = page.getByRole("dialog", { name: "之前的畫面" });
  await dialog.waitFor();
  const screens = await page.$$eval("#earlier-screens section", (sections) =>
    sections.map((section) => ({ title: section.querySelector("h3").textContent, text: section.querySelector("pre").textContent })),
  );
  // Each earlier screen is the log as it stood when the game cleared it:
  // with the line or key that ended it.
  const expected = [];
  for (let i = 0; i < 11; i++) {
    const step = game.steps[i];
    const ended = step.log + (step.waiting === "key" ? "\n" : `${step.type}\n`);
    if (!game.steps[i + 1].log.startsWith(ended)) expected.push(ended);
  }
  assert.equal(expected.length, 3);
  assert.deepEqual(
    screens,
    expected.map((text, i) => ({ title: `第 ${i + 1} 個畫面`, text })),
  );
  assert.equal(await page.$$eval("#earlier-screens input, #earlier-screens [contenteditable]", (found) => found.length), 0);
  await page.getByRole("button", { name: "關閉" }).click();
  assert.equal(await logOf(page), game.steps[11].log);
  await page.context().close();
});
