// Tabs of one browser, each with a game of its own: reloads, 「新遊戲」, a
// ?seed= address and the end of a game in one tab leave the others' games
// as they were; a new tab takes up a game that no open tab plays. And
// 「新遊戲」 asks before it throws a game away.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Fixture, logOf, stepsOf, storedSave, tabIdentityOf, typeLine, waitForLog, watchTheFirstScreen, written } from "./site-browser.mjs";

const fixture = new Fixture();
before(() => fixture.start());
after(() => fixture.stop());

const steps = (name) => stepsOf(fixture.transcripts, name);
const firstScreen = steps("quit-then-yes").steps[0].log;

// What a tab shows: its log and what its game waits for, once it waits.
async function screenOf(page) {
  await page.waitForFunction(() => !["nothing", undefined].includes(window.ninerooms?.waiting), null, { timeout: 15000 });
  return { log: await logOf(page), waiting: await page.evaluate(() => window.ninerooms.waiting) };
}

async function tab(context, query = "") {
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error));
  await page.goto(`${fixture.origin}/${query}`);
  await screenOf(page);
  return page;
}

// Plays lines (null: a key) and waits for the game to wait again.
async function playLines(page, lines) {
  for (const line of lines) {
    await screenOf(page);
    if (line === null) {
      await page.keyboard.press("Space");
    } else {
      await typeLine(page, line);
    }
    await page.waitForFunction(() => window.ninerooms.waiting !== "nothing");
  }
  return screenOf(page);
}

async function reloaded(page) {
  await page.reload();
  return screenOf(page);
}

const savesIn = async (page) => {
  await written(page);
  return page.evaluate(() =>
    Object.keys(localStorage)
      .filter((key) => key.startsWith("ninerooms.game."))
      .sort(),
  );
};
const identityOf = tabIdentityOf;

test("two tabs, each played and reloaded in turn, each resume exactly their own screen", async () => {
  const context = await fixture.context();
  const one = await tab(context, "?seed=1");
  const two = await tab(context, "?seed=256");
  const three = await tab(context);
  assert.equal(new Set([await identityOf(one), await identityOf(two), await identityOf(three)]).size, 3);
  let screens = [await playLines(one, ["e", "x"]), await playLines(two, ["s", "get coins"]), await playLines(three, ["w"])];
  for (let round = 0; round < 2; round++) {
    for (const [i, page] of [one, two, three].entries()) {
      assert.deepEqual(await reloaded(page), screens[i], `tab ${i + 1}, round ${round}`);
    }
    screens = [await playLines(one, ["n"]), await playLines(two, ["x"]), await playLines(three, ["e", "s"])];
  }
  // Reloaded all at once.
  await Promise.all([one, two, three].map((page) => page.reload()));
  assert.deepEqual(await Promise.all([one, two, three].map(screenOf)), screens);
  assert.equal((await savesIn(one)).length, 3);
  for (const page of [one, two, three]) assert.deepEqual(page.errors, []);
  await context.close();
});

test("「新遊戲」, a ?seed= address and the end of a game in one tab leave the other tab's game and save as they were", async () => {
  const context = await fixture.context();
  const keeper = await tab(context, "?seed=1");
  const kept = await playLines(keeper, ["e", "get coins", "x"]);
  const keptSave = await storedSave(keeper);
  const unchanged = async (what) => {
    assert.equal(
      await storedSave(keeper),
      keptSave,
      `${what}: the other tab's save changed`,
    );
    assert.deepEqual(await reloaded(keeper), kept, `${what}: the other tab does not resume its own screen`);
  };

  const other = await tab(context, "?seed=256");
  await playLines(other, ["s", "w"]);
  // 「新遊戲」, asked and confirmed.
  await other.getByRole("button", { name: "新遊戲" }).click();
  await other.getByRole("button", { name: "放棄這一局" }).click();
  // The dialog closes a task later: until then the old game still waits.
  assert.deepEqual(await waitForLog(other, firstScreen, "line"), { log: firstScreen, waiting: "line" });
  const fresh = await playLines(other, ["e"]);
  await unchanged("新遊戲");
  assert.deepEqual(await reloaded(other), fresh);
  // The game given up leaves no save: this one and the keeper's remain.
  assert.equal((await savesIn(other)).length, 2);

  // A ?seed= address in the tab of a running game, and in a new tab.
  await other.goto(`${fixture.origin}/?seed=7`);
  assert.deepEqual(await screenOf(other), { log: firstScreen, waiting: "line" });
  await playLines(other, ["n"]);
  const seeded = await tab(context, "?seed=1");
  assert.deepEqual(await screenOf(seeded), { log: firstScreen, waiting: "line" });
  await unchanged("?seed=");

  // A game that ends.
  const ended = steps("quit-then-yes");
  const ending = await tab(context, `?seed=${ended.seed}`);
  await playLines(ending, ["quit", "y", null]);
  assert.equal((await screenOf(ending)).waiting, "end");
  assert.equal(await storedSave(ending), null);
  await unchanged("the end of a game");
  await context.close();
});

test("a new tab takes up the newest game that no open tab plays, or starts a new one; a duplicated tab does not share a game", async () => {
  const context = await fixture.context();
  const older = await tab(context, "?seed=1");
  const olderScreen = await playLines(older, ["e"]);
  const newer = await tab(context, "?seed=256");
  const newerScreen = await playLines(newer, ["s", "x"]);
  const open = await tab(context, "?seed=3");
  const openScreen = await playLines(open, ["w"]);
  await older.close();
  await newer.close();
  // The newest first, then the older; then none is left. A tab that takes
  // up a game never shows the first screen on the way.
  await context.addInitScript(watchTheFirstScreen);
  const drawn = (page) => page.evaluate(() => window.firstScreenDrawn);
  const first = await tab(context);
  assert.deepEqual(await screenOf(first), newerScreen);
  assert.equal(await drawn(first), false, "the first screen before the newest game");
  const second = await tab(context);
  assert.deepEqual(await screenOf(second), olderScreen);
  assert.equal(await drawn(second), false, "the first screen before the older game");
  const third = await tab(context);
  assert.deepEqual(await screenOf(third), { log: firstScreen, waiting: "line" });
  assert.equal(await drawn(third), true);

  // A copy of a tab's sessionStorage, as a duplicated tab gets: the copy
  // leaves the game to the tab that plays it.
  const copy = await context.newPage();
  await copy.goto(`${fixture.origin}/?seed=9`);
  await screenOf(copy);
  await written(copy);
  await copy.evaluate((id) => sessionStorage.setItem("ninerooms.tab", id), await identityOf(open));
  await copy.goto(`${fixture.origin}/`);
  assert.deepEqual(await screenOf(copy), { log: firstScreen, waiting: "line" });
  assert.notEqual(await identityOf(copy), await identityOf(open));
  await playLines(copy, ["n"]);
  assert.deepEqual(await reloaded(open), openScreen);
  await context.close();
});

test("the one save of earlier builds is taken up by one tab, as its own game, in the save file's format or the JSON before it", async () => {
  for (const earlier of ["save file", "JSON"]) {
    const context = await fixture.context();
    const first = await tab(context, "?seed=256");
    const screen = await playLines(first, ["e"]);
    const journal = JSON.parse(await storedSave(first)).journal;
    assert.equal(journal, "ninerooms-save 1\nseed 256\nline e\n");
    await first.evaluate((text) => {
      localStorage.clear();
      localStorage.setItem("ninerooms.journal", text);
    }, earlier === "JSON" ? JSON.stringify({ version: 1, seed: 256, sent: ["e"] }) : journal);
    await first.close();
    const taker = await tab(context);
    assert.deepEqual(await screenOf(taker), screen, earlier);
    const other = await tab(context);
    assert.deepEqual(await screenOf(other), { log: firstScreen, waiting: "line" }, earlier);
    assert.equal(await other.evaluate(() => localStorage.getItem("ninerooms.journal")), null, earlier);
    assert.deepEqual(await reloaded(taker), screen, earlier);
    // Taken up, it is kept in the save file's format.
    assert.equal(JSON.parse(await storedSave(taker)).journal, journal, earlier);
    await context.close();
  }
});

test("unfinished games beyond the bound go, the oldest first, but never one that a tab plays", async () => {
  const context = await fixture.context();
  const playing = await tab(context, "?seed=1");
  await playLines(playing, ["e"]);
  const playingKey = `ninerooms.game.${await identityOf(playing)}`;
  await written(playing);
  // Twelve abandoned games, saved a minute apart, all older than the one played.
  await playing.evaluate((key) => {
    const journal = "ninerooms-save 1\nseed 5\nline e\n";
    const saved = JSON.parse(localStorage.getItem(key));
    localStorage.setItem(key, JSON.stringify({ ...saved, saved: 1000 }));
    for (let i = 0; i < 12; i++) localStorage.setItem(`ninerooms.game.old${i}`, JSON.stringify({ saved: 60000 * (i + 1), journal }));
  }, playingKey);
  const another = await tab(context, "?seed=2");
  // The eight newest of those no tab plays, the one played, and the new tab's own (once saved).
  const kept = [playingKey, ...[4, 5, 6, 7, 8, 9, 10, 11].map((i) => `ninerooms.game.old${i}`)].sort();
  // The new tab prunes once its game waits and the locks have said which games are open.
  await another
    .waitForFunction((count) => Object.keys(localStorage).filter((key) => key.startsWith("ninerooms.game.")).length === count, kept.length, { timeout: 10000 })
    .catch(() => {});
  assert.deepEqual(await savesIn(another), kept);
  await context.close();
});

test("「新遊戲」 asks first while a game is under way; declining leaves it exactly as it was", async () => {
  const game = steps("end-of-input-after-revival");
  const context = await fixture.context();
  const page = await tab(context, `?seed=${game.seed}`);
  const games = () => page.evaluate(() => window.ninerooms.games);
  const saved = () => storedSave(page);

  // Before the first line: no question.
  await page.getByRole("button", { name: "新遊戲" }).click();
  assert.deepEqual(await screenOf(page), { log: firstScreen, waiting: "line" });
  assert.equal(await games(), 2);

  // At a command line, the ferry's question and a pause: declined by its
  // button and by Escape.
  await playLines(page, ["x"]);
  for (const [lines, waiting] of [[[], "line"], [["quit"], "answer"], [["n"], "key"]]) {
    const before = await playLines(page, lines);
    assert.equal(before.waiting, waiting);
    const journal = await saved();
    for (const decline of ["button", "Escape"]) {
      await page.getByRole("button", { name: "新遊戲" }).click();
      const dialog = page.getByRole("dialog");
      assert.equal(await dialog.isVisible(), true, `no question at ${waiting}`);
      assert.equal(await dialog.getAttribute("aria-labelledby"), "confirm-question");
      assert.match(await page.textContent("#confirm-question"), /這一局還沒結束/);
      if (decline === "button") {
        await page.getByRole("button", { name: "繼續玩" }).click();
      } else {
        await page.keyboard.press("Escape");
      }
      assert.equal(await dialog.isVisible(), false);
      await page.waitForTimeout(100);
      assert.deepEqual(await screenOf(page), before, `${decline} at ${waiting}`);
      assert.equal(await saved(), journal);
      assert.equal(await games(), 2);
    }
  }
  // The game goes on from where it was: the pause, then the revived game.
  await page.keyboard.press("Space");
  assert.deepEqual(await screenOf(page), { log: firstScreen, waiting: "line" });
  // Confirmed: a new game.
  await playLines(page, ["e"]);
  await page.getByRole("button", { name: "新遊戲" }).click();
  await page.getByRole("button", { name: "放棄這一局" }).click();
  assert.deepEqual(await waitForLog(page, firstScreen, "line"), { log: firstScreen, waiting: "line" });
  assert.equal(await games(), 3);

  // After the ferry has taken the player, and at the end: no question.
  for (const lines of [["quit", "y"], ["quit", "y", null]]) {
    await playLines(page, lines);
    await page.getByRole("button", { name: "新遊戲" }).click();
    assert.equal(await page.getByRole("dialog").isVisible(), false);
    assert.deepEqual(await screenOf(page), { log: firstScreen, waiting: "line" });
  }
  assert.deepEqual(page.errors, []);
  await context.close();
});
