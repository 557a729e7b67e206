// The site around the game in Debian's Chromium: resume after a reload,
// offline play and the manifest, the failures that the page explains in
// Chinese, a phone, a zoomed window, the accessibility tree.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";

import { copySite, expectLog, Fixture, logOf, originOf, serveSite, stepsOf, storedSave, tabIdentityOf, typeLine, waitForLog } from "./site-browser.mjs";

const fixture = new Fixture();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-site-"));
before(() => fixture.start());
after(async () => {
  await fixture.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const steps = (name) => stepsOf(fixture.transcripts, name);
const firstScreen = steps("quit-then-yes").steps[0].log;

// Plays a step of a transcript: its line, or a key at a pause.
async function play(page, step) {
  if (step.waiting === "key") {
    await page.keyboard.press("Space");
  } else {
    await typeLine(page, step.type);
  }
}

// The journal of the game this tab plays, as saved.
const journalOf = async (page) => {
  const text = await storedSave(page);
  return text === null ? null : JSON.parse(text).journal;
};

// The seed and entries of a journal, which is the game's save file.
function entriesOf(journal) {
  const lines = journal.split("\n").slice(0, -1);
  assert.equal(lines[0], "ninerooms-save 1");
  return { seed: Number(lines[1].replace(/^seed /, "")), sent: lines.slice(2) };
}

test("a reload resumes the game where it was, at a command, the ferry's question and a pause, drawn once", async () => {
  const game = steps("flee");
  const page = await fixture.open(`?seed=${game.seed}`);
  // How often text is added to the log in each load: once for a replay
  // (the first screen written into the page, which the parser adds and a
  // resume hides, aside).
  await page.addInitScript(() => {
    window.logChanges = 0;
    const inLog = (node) => node?.closest?.("#log") ?? null;
    const line = (node) => (node.nodeName === "DIV" || node.nodeName === "SPAN") && !node.closest(".first-screen");
    new MutationObserver((records) => {
      for (const record of records) {
        const added = [...record.addedNodes].some(line) && inLog(record.target);
        if (added || (record.type === "characterData" && inLog(record.target.parentNode))) window.logChanges++;
      }
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  const reloadAt = new Set([5, game.steps.findIndex((step) => step.waiting === "answer"), game.steps.findIndex((step) => step.waiting === "key")]);
  assert.equal(reloadAt.size, 3);
  for (const [i, step] of game.steps.entries()) {
    await expectLog(page, step.log, step.waiting, `step ${i}`);
    if (reloadAt.has(i)) {
      await page.reload();
      await expectLog(page, step.log, step.waiting, `step ${i} after the reload`);
      assert.equal(await page.evaluate(() => window.logChanges), 1, "the replay drew the screens in between");
      // The history comes back with the game.
      if (step.waiting !== "key") {
        await page.keyboard.press("ArrowUp");
        assert.equal(await page.inputValue("#command"), game.steps[i - 1].type ?? game.steps[i - 2].type);
        await page.fill("#command", "");
      }
    }
    await play(page, step);
  }
  await expectLog(page, game.end, "end");
  assert.equal(await journalOf(page), null, "the journal outlived its game");
  await page.reload();
  await expectLog(page, firstScreen, "line");
  await page.context().close();
});

test("a game seeded by the clock resumes as the same game played straight through with ?seed=", async () => {
  const lines = ["e", "x", "get coins", "s", "w", "fight"];
  const page = await fixture.open();
  await expectLog(page, firstScreen, "line");
  for (const line of lines) {
    await typeLine(page, line);
    await page.waitForFunction(() => window.ninerooms.waiting !== "nothing");
  }
  const { seed, sent } = entriesOf(await journalOf(page));
  assert.ok(Math.abs(seed - Date.now() / 1000) < 600, `the seed ${seed} is not the clock's second`);
  assert.deepEqual(sent.slice(0, 3), lines.slice(0, 3).map((line) => `line ${line}`));
  const before = { log: await logOf(page), waiting: await page.evaluate(() => window.ninerooms.waiting) };
  await page.reload();
  assert.deepEqual(await waitForLog(page, before.log, before.waiting), before);
  const straight = await fixture.open(`?seed=${seed}`);
  for (const entry of sent) {
    await straight.waitForFunction(() => window.ninerooms.waiting !== "nothing");
    if (entry === "key") {
      await straight.keyboard.press("Space");
    } else {
      await typeLine(straight, entry.replace(/^\w+ /, ""));
    }
  }
  assert.deepEqual(await waitForLog(straight, before.log, before.waiting), before);
  await straight.context().close();
  await page.context().close();
});

test("a journal that cannot be read is removed, and a new game says so; storage that refuses loses only the resume", async () => {
  const journals = [
    ["a save that is not JSON", null],
    ["not a save", "{"],
    ["another version", "ninerooms-save 2\nseed 1\nline e\n"],
    ["a seed out of range", "ninerooms-save 1\nseed 4294967296\nline e\n"],
    ["a key where a line is read", "ninerooms-save 1\nseed 1\nkey\n"],
    ["a replay that ends early", "ninerooms-save 1\nseed 1\nline quit\nanswer y\nkey\nline e\n"],
    ["an ended game", "ninerooms-save 1\nseed 1\nline quit\nanswer y\nkey\nend\n"],
    // The page's earlier journal.
    ["an earlier journal of another version", JSON.stringify({ version: 2, seed: 1, sent: ["e"] })],
    ["an earlier journal's seed out of range", JSON.stringify({ version: 1, seed: -1, sent: ["e"] })],
    ["an earlier journal's key where a line is read", JSON.stringify({ version: 1, seed: 1, sent: [null] })],
    ["an earlier journal that ends early", JSON.stringify({ version: 1, seed: 1, sent: ["quit", "y", null, "e"] })],
  ];
  const page = await fixture.open("?seed=1");
  await expectLog(page, firstScreen, "line");
  for (const [what, journal] of journals) {
    const id = await tabIdentityOf(page);
    await page.evaluate(({ id, text }) => {
      const saved = text === null ? "{" : JSON.stringify({ saved: Date.now(), journal: text });
      localStorage.setItem(`ninerooms.game.${id}`, saved);
    }, { id, text: journal });
    await page.reload();
    await expectLog(page, `上次的遊戲紀錄無法讀取，已開始新的遊戲。\n${firstScreen}`, "line", what);
    assert.equal(await journalOf(page), null, what);
    assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("ninerooms.game.")).length), 0, what);
  }
  await page.context().close();

  const refused = await fixture.context();
  await refused.addInitScript(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    };
  });
  const full = await refused.newPage();
  await full.goto(`${fixture.origin}/?seed=256`);
  const game = steps("pick-up-coins");
  const unsaved = "瀏覽器不讓這一頁存檔（儲存空間已滿或不允許使用），重新載入後無法接續這一局。遊戲照舊進行。";
  // One line outside the log, said once: the live region is not told again.
  await full.evaluate(() => {
    window.noticeChanges = 0;
    new MutationObserver(() => window.noticeChanges++).observe(document.getElementById("notice"), { childList: true, characterData: true, subtree: true });
  });
  for (const step of game.steps.slice(0, 4)) {
    await expectLog(full, step.log, step.waiting);
    await play(full, step);
  }
  await expectLog(full, game.steps[4].log, game.steps[4].waiting);
  assert.equal(await full.textContent("#notice"), unsaved);
  assert.equal(await full.evaluate(() => window.noticeChanges), 1);
  await full.reload();
  await expectLog(full, game.steps[0].log, "line");
  assert.equal(await full.textContent("#notice"), "");
  await refused.close();

  // Storage that cannot even be opened.
  const closed = await fixture.context();
  await closed.addInitScript(() => {
    Object.defineProperty(window, "localStorage", {
      get() {
        throw new DOMException("The operation is insecure.", "SecurityError");
      },
    });
  });
  const none = await closed.newPage();
  await none.goto(`${fixture.origin}/?seed=256`);
  await expectLog(none, game.steps[0].log, "line");
  await typeLine(none, "e");
  await expectLog(none, game.steps[1].log, "line");
  assert.equal(await none.textContent("#notice"), unsaved);
  await closed.close();
});

test("offline, a reload plays from the service worker's cache; a new build's files replace the old", async () => {
  const site = copySite(fixture.site, path.join(scratch, "offline"));
  const server = await serveSite(site);
  const origin = originOf(server);
  const context = await fixture.context();
  try {
    const game = steps("pick-up-coins");
    let page = await context.newPage();
    await page.goto(`${origin}/?seed=${game.seed}`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await expectLog(page, game.steps[0].log, "line");
    await typeLine(page, "e");
    await expectLog(page, game.steps[1].log, "line");
    await context.setOffline(true);
    await page.reload();
    await expectLog(page, game.steps[1].log, "line");
    await page.goto(`${origin}/`);
    await expectLog(page, game.steps[1].log, "line");
    await context.setOffline(false);

    // A new build: another page, and so another service worker.
    const page2 = fs.readFileSync(path.join(site, "index.html"), "utf8").replace("<title>", "<title>新版 ");
    fs.writeFileSync(path.join(site, "index.html"), page2);
    const worker = fs.readFileSync(path.join(site, "sw.js"), "utf8");
    fs.writeFileSync(path.join(site, "sw.js"), worker.replace(/ninerooms-([0-9a-f]+)/, "ninerooms-new$1"));
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const installing = registration.installing ?? registration.waiting;
      if (installing && installing.state !== "installed") {
        const settled = () => ["installed", "redundant"].includes(installing.state);
        await new Promise((resolve) => installing.addEventListener("statechange", () => settled() && resolve()));
      }
    });
    // It takes over once no page of the old build is open: a page opened
    // before that still gets the old files, and is closed again.
    await page.close();
    for (let tries = 0; ; tries++) {
      page = await context.newPage();
      await page.goto(`${origin}/`);
      if ((await page.title()).startsWith("新版")) break;
      assert.ok(tries < 20, "the new build's files never came");
      await page.close();
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    await expectLog(page, game.steps[1].log, "line");
    const caches = await page.evaluate(async () => {
      await new Promise((resolve) => setTimeout(resolve, 200));
      return window.caches.keys();
    });
    assert.deepEqual(caches.length, 1);
    assert.match(caches[0], /^ninerooms-new/);
  } finally {
    await context.close();
    server.close();
  }
});

test("the web app manifest: names, language, start, display, colour, and icons that are what they say", async () => {
  const page = await fixture.open();
  await expectLog(page, firstScreen, "line");
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await page.context().newCDPSession(page);
  const { url, errors, data } = await cdp.send("Page.getAppManifest");
  assert.equal(url, `${fixture.origin}/manifest.webmanifest`);
  assert.deepEqual(errors, []);
  const manifest = JSON.parse(data);
  assert.equal(manifest.name, "ninerooms：九個房間的文字冒險");
  assert.equal(manifest.short_name, "ninerooms");
  assert.equal(manifest.lang, "zh-Hant");
  assert.equal(new URL(manifest.start_url, url).href, `${fixture.origin}/`);
  assert.equal(manifest.display, "standalone");
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  const icons = await page.evaluate(async (list) => {
    const seen = [];
    for (const icon of list) {
      const response = await fetch(icon.src);
      const bytes = new Uint8Array(await response.arrayBuffer());
      const view = new DataView(bytes.buffer);
      seen.push({
        sizes: icon.sizes,
        type: response.headers.get("content-type"),
        png: bytes[1] === 0x50 && bytes[2] === 0x4e ? `${view.getUint32(16)}x${view.getUint32(20)}` : null,
        svg: new TextDecoder().decode(bytes).startsWith("<svg"),
      });
    }
    return seen;
  }, manifest.icons);
  assert.deepEqual(icons, [
    { sizes: "any", type: "image/svg+xml", png: null, svg: true },
    { sizes: "192x192", type: "image/png", png: "192x192", svg: false },
    { sizes: "512x512", type: "image/png", png: "512x512", svg: false },
  ]);
  await page.context().close();
});

test("a bad ?seed= gets one Chinese line naming it and the range, and 「新遊戲」 plays with the clock's seed", async () => {
  const context = await fixture.context();
  const page = await context.newPage();
  for (const value of ["abc", "", "-1", "4294967296", "1e3", "+5", "0x10"]) {
    await page.goto(`${fixture.origin}/?seed=${encodeURIComponent(value)}`);
    const message = `網址中的種子「${value}」不能用：?seed= 要是 0 到 4294967295 的十進位整數。按「新遊戲」以目前的時間當種子開始遊戲。`;
    await expectLog(page, message, "failed", value);
    assert.equal(await page.evaluate(() => window.ninerooms.games), 0);
    // Keys change nothing: it does not repeat.
    await typeLine(page, "e");
    await page.keyboard.press("Space");
    await page.waitForTimeout(100);
    assert.equal(await logOf(page), message);
  }
  await page.getByRole("button", { name: "新遊戲" }).click();
  await expectLog(page, firstScreen, "line");
  assert.equal(page.url(), `${fixture.origin}/`);
  await page.evaluate(async () => {
    document.getElementById("command").value = "e";
    document.getElementById("command").dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 100));
  });
  const seed = Number(JSON.parse(await storedSave(page)).journal.split("\n")[1].replace(/^seed /, ""));
  assert.ok(Math.abs(seed - Date.now() / 1000) < 600, `the seed ${seed} is not the clock's second`);
  await context.close();
});

test("a file that is missing or cut short is named in Chinese with what is wrong", async () => {
  const site = copySite(fixture.site, path.join(scratch, "broken"));
  const server = await serveSite(site);
  const cases = [
    ["ninerooms.wasm", "missing", "無法載入 ninerooms.wasm：伺服器上沒有這個檔案（HTTP 404）。"],
    ["ninerooms.wasm", "cut", "無法載入 ninerooms.wasm：檔案不完整或已損壞，無法編譯。"],
    ["ninerooms.js", "missing", "無法載入 ninerooms.js：伺服器上沒有這個檔案（HTTP 404）。"],
    ["ninerooms.js", "cut", "無法載入 ninerooms.js：檔案不完整或已損壞。"],
    ["page.js", "missing", "無法載入 page.js：找不到或連不上伺服器。"],
    ["page.js", "cut", "無法載入 page.js：不完整或已損壞。"],
  ];
  try {
    for (const [file, fault, message] of cases) {
      copySite(fixture.site, site);
      const bytes = fs.readFileSync(path.join(site, file));
      if (fault === "missing") {
        fs.rmSync(path.join(site, file));
      } else {
        fs.writeFileSync(path.join(site, file), bytes.subarray(0, bytes.length / 2));
      }
      const page = await fixture.open("", { serviceWorkers: "block" }, originOf(server));
      await page.waitForFunction((text) => document.getElementById("log").textContent === text, message, { timeout: 15000 }).catch(() => {});
      assert.equal(await logOf(page), message, `${file} ${fault}`);
      await page.context().close();
    }
  } finally {
    server.close();
  }
});

test("opened as a file, the page says it must be served over HTTP and how; without JavaScript, that it needs it", async () => {
  const context = await fixture.context();
  const page = await context.newPage();
  await page.goto(pathToFileURL(path.join(fixture.site, "index.html")).href);
  await expectLog(
    page,
    "這一頁要經由 HTTP 開啟，不能直接開啟檔案。請在專案目錄執行\n\n    python3 -m http.server -b 127.0.0.1 -d build-web/site\n\n再開啟 http://127.0.0.1:8000/",
    "failed",
  );
  await context.close();
  const page2 = await fixture.open("", { javaScriptEnabled: false });
  assert.equal(await page2.locator("#log").innerText(), "這個遊戲需要 JavaScript：請在瀏覽器中啟用 JavaScript，再重新載入這一頁。");
  await page2.context().close();
});

// The buttons smaller than 44 × 44 CSS px.
function smallButtons(page) {
  return page.$$eval("button, summary", (buttons) =>
    buttons
      // One that is not drawn (in a closed menu or dialog) is not tapped.
      .filter((button) => button.getClientRects().length > 0)
      .filter((button) => button.offsetWidth < 44 || button.offsetHeight < 44)
      .map((button) => button.textContent),
  );
}

// Nothing of the page lies beyond the window's sides, and `selector` is
// inside the window.
async function inView(page, selector) {
  return page.evaluate((what) => {
    const box = document.querySelector(what).getBoundingClientRect();
    return {
      sideways: document.documentElement.scrollWidth > window.innerWidth,
      inside: box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth,
    };
  }, selector);
}

test("on a phone: taps on the buttons and the log, text without key events, no Tab hint, the width of 320 px", async () => {
  const phone = { viewport: { width: 360, height: 640 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
  const game = steps("end-of-input-after-revival");
  // The pause asks for a tap.
  for (const step of game.steps) step.log = step.log.replace("請按任意鍵繼續……", "請點一下畫面繼續……");
  const page = await fixture.open(`?seed=${game.seed}`, phone);
  await expectLog(page, firstScreen, "line");
  assert.notEqual(await page.evaluate(() => document.activeElement.id), "command", "the soft keyboard opened by itself");
  assert.equal(await page.isVisible("#hint"), false);
  fs.mkdirSync(fixture.artifacts, { recursive: true });
  await page.screenshot({ path: path.join(fixture.artifacts, "phone.png") });
  await page.tap("#command");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.insertText", { text: "quit" });
  await page.keyboard.press("Enter");
  await expectLog(page, game.steps[1].log, "answer");
  await page.getByRole("button", { name: "否 n" }).tap();
  await expectLog(page, game.steps[2].log, "key");
  // Text at a pause releases it and is not kept.
  await page.tap("#command");
  await cdp.send("Input.insertText", { text: "z" });
  await expectLog(page, firstScreen, "line");
  assert.equal(await page.inputValue("#command"), "");
  await page.getByRole("button", { name: "放棄 quit" }).tap();
  await page.getByRole("button", { name: "否 n" }).tap();
  await expectLog(page, game.steps[2].log, "key");
  await page.tap("#log");
  await expectLog(page, firstScreen, "line");
  // The soft keyboard takes the lower part of the screen: the input stays in view.
  await page.setViewportSize({ width: 360, height: 300 });
  await page.waitForTimeout(100);
  assert.deepEqual(await inView(page, "#command"), { sideways: false, inside: true });
  await page.setViewportSize({ width: 320, height: 568 });
  await page.waitForTimeout(100);
  assert.deepEqual(await inView(page, "#command"), { sideways: false, inside: true });
  assert.deepEqual(await inView(page, "#buttons"), { sideways: false, inside: true });
  assert.deepEqual(await smallButtons(page), []);
  await page.context().close();
});

test("at 400 % zoom the input and the newest lines are on screen, and nothing overflows sideways", async () => {
  // A window of 1280 × 1024 at 400 %.
  const page = await fixture.open("?seed=256", { viewport: { width: 320, height: 256 }, deviceScaleFactor: 4 });
  await expectLog(page, firstScreen, "line");
  for (let i = 0; i < 8; i++) {
    await typeLine(page, "x");
    await page.waitForFunction(() => window.ninerooms.waiting === "line");
  }
  await page.waitForTimeout(100);
  assert.deepEqual(await inView(page, "#command"), { sideways: false, inside: true });
  const newest = await page.evaluate(() => {
    const log = document.getElementById("log");
    const range = document.createRange();
    range.selectNodeContents(log);
    const rects = [...range.getClientRects()];
    const last = rects.at(-1);
    const box = log.getBoundingClientRect();
    return last.bottom <= Math.min(box.bottom, window.innerHeight) + 1 && last.top >= box.top - 1;
  });
  assert.ok(newest, "the newest line is scrolled out of view");
  await page.screenshot({ path: path.join(fixture.artifacts, "zoom-400.png") });
  await page.context().close();
});

test("the accessibility tree: the log is a log, the input and every button have Chinese names", async () => {
  const page = await fixture.open("?seed=1", { colorScheme: "dark" });
  await expectLog(page, firstScreen, "line");
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  const named = (role) => nodes.filter((node) => node.role?.value === role && !node.ignored).map((node) => node.name?.value);
  assert.deepEqual(named("log"), ["遊戲畫面"]);
  assert.deepEqual(named("textbox"), ["指令"]);
  assert.deepEqual(named("button").sort(), ["北 n", "西 w", "繼續", "東 e", "南 s", "撿金幣 get coins", "戰鬥 fight", "逃走 flee", "交出金幣 drop", "放棄 quit", "是 y", "否 n", "新遊戲", "字小", "字大"].sort());
  const log = nodes.find((node) => node.role?.value === "log");
  assert.match(JSON.stringify(log.properties), /"live".*"polite"/);
  assert.equal(await page.getAttribute("html", "lang"), "zh-Hant");
  // The console's look, in the page's language.
  const look = await page.$eval("#log", (element) => {
    const style = getComputedStyle(element);
    return {
      lang: element.closest("[lang]").lang,
      live: element.getAttribute("aria-live"),
      whiteSpace: style.whiteSpace,
      fontSize: parseFloat(style.fontSize) >= 16,
      font: style.fontFamily.split(",")[0],
      background: getComputedStyle(document.documentElement).backgroundColor,
    };
  });
  assert.deepEqual(look, { lang: "zh-Hant", live: null, whiteSpace: "pre-wrap", fontSize: true, font: '"Noto Sans CJK TC"', background: "rgb(0, 0, 0)" });
  assert.deepEqual(await smallButtons(page), []);
  await page.context().close();
});

test("a load asks for each file once, the module's two while the page is read", async () => {
  const server = await serveSite(fixture.site);
  try {
    const page = await fixture.open("?seed=1", { serviceWorkers: "block" }, originOf(server));
    await expectLog(page, firstScreen, "line");
    // A preload that is not taken is fetched again by the script.
    await page.waitForTimeout(500);
    assert.deepEqual(Object.fromEntries([...server.asked].sort()), {
      "/": 1,
      "/ninerooms.js": 1,
      "/ninerooms.wasm": 1,
      "/page.js": 1,
      "/saves.js": 1,
    });
    await page.context().close();
  } finally {
    server.close();
  }
});

test("nothing was asked of any host but the local servers", () => {
  for (const host of fixture.hostsAsked) assert.match(host, /^127\.0\.0\.1:\d+$/);
});
