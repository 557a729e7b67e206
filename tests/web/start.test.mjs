// The page's start in Debian's Chromium: the first screen written in at
// build time is the module's own, lines sent before the module is ready
// are played in order, a reload that resumes never shows the first screen,
// and a first visit asks the server for each file once, the service
// worker's copies included.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { copySite, expectLog, Fixture, originOf, serveSite, stepsOf, storedSave, typeLine, watchTheFirstScreen } from "./site-browser.mjs";

const fixture = new Fixture();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-start-"));
before(() => fixture.start());
after(async () => {
  await fixture.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const steps = (name) => stepsOf(fixture.transcripts, name);
const firstScreen = steps("quit-then-yes").steps[0].log;

// What the module itself writes up to its first read, and what that read
// is, taken on the way from the module to the page.
function recordTheModule() {
  let create;
  window.moduleShowed = null;
  Object.defineProperty(window, "createNinerooms", {
    configurable: true,
    get: () => create,
    set(original) {
      create = (options) => {
        const page = options.terminal;
        const decoder = new TextDecoder();
        let text = "";
        const add = (bytes) => {
          if (window.moduleShowed === null) text += decoder.decode(bytes, { stream: true });
        };
        const reads = (kind) => {
          if (window.moduleShowed === null) window.moduleShowed = { text: text + decoder.decode(), read: kind };
        };
        const print = (line) => add(new TextEncoder().encode(`${line}\n`));
        return original({
          ...options,
          print: (line) => (print(line), options.print(line)),
          printErr: (line) => (print(line), options.printErr(line)),
          terminal: {
            read: (max, kind) => (reads(kind), page.read(max, kind)),
            waitForKey: () => (reads("key"), page.waitForKey()),
            write: (bytes) => (add(bytes), page.write(bytes)),
            clear: () => {
              text = "";
              page.clear();
            },
          },
        });
      };
    },
  });
}

// Holds back the answers for `file` until `release()`.
async function holdBack(context, file) {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await context.route(`**/${file}`, async (route) => {
    await held;
    await route.continue();
  });
  return release;
}

const writtenIn = (page) => page.$eval("#log > .first-screen", (screen) => ({ text: screen.textContent, drawn: screen.checkVisibility() }));

test("the first screen written into the page is the module's own, byte for byte, and is kept, not drawn again", async () => {
  const context = await fixture.context({ serviceWorkers: "block" });
  await context.addInitScript(recordTheModule);
  for (const query of ["?seed=0", "?seed=4294967295", "?seed=256", ""]) {
    const page = await context.newPage();
    await page.goto(`${fixture.origin}/${query}`);
    const served = await page.evaluate(async () => {
      const html = await (await fetch("./", { cache: "no-store" })).text();
      return new DOMParser().parseFromString(html, "text/html").querySelector("#log > .first-screen").textContent;
    });
    assert.equal(served, firstScreen, `the page as served, ${query}`);
    await expectLog(page, firstScreen, "line", query);
    assert.deepEqual(await page.evaluate(() => window.moduleShowed), { text: firstScreen, read: "line" }, query);
    // The same element, alone in the log: the module's screen took it over.
    assert.equal(await page.$eval("#log", (log) => log.childNodes.length === 1 && log.firstChild.className === "first-screen"), true, query);
    await page.close();
  }

  // A page whose written-in screen is not the module's shows the module's.
  await context.route(`${fixture.origin}/`, async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace("這裡是中間的房間。", "這裡是別的房間。");
    await route.fulfill({ response, body });
  });
  const page = await context.newPage();
  await page.goto(`${fixture.origin}/`);
  await expectLog(page, firstScreen, "line", "after another screen was written in");
  assert.equal(await page.$("#log > .first-screen"), null);
  await context.close();
});

test("lines sent before page.js and the module are ready wait for the game and are played in order", async () => {
  const game = steps("pick-up-coins");
  assert.deepEqual(
    game.steps.slice(0, 3).map((step) => step.type),
    ["e", "get coins", "get coins"],
  );
  const context = await fixture.context({ serviceWorkers: "block" });
  await context.addInitScript(watchTheFirstScreen);
  const releasePage = await holdBack(context, "page.js");
  const releaseModule = await holdBack(context, "ninerooms.wasm");
  const page = await context.newPage();
  await page.goto(`${fixture.origin}/?seed=${game.seed}`, { waitUntil: "commit" });
  await page.waitForSelector("#log > .first-screen", { state: "visible" });
  assert.deepEqual(await writtenIn(page), { text: firstScreen, drawn: true });
  // Before page.js: a button, then a line typed at once into the input.
  await page.getByRole("button", { name: "東 e" }).click();
  await page.keyboard.type("get coins");
  await page.keyboard.press("Enter");
  assert.equal(await page.inputValue("#command"), "");
  releasePage();
  await page.waitForFunction(() => window.ninerooms?.games === 1);
  // After page.js, before the module: a typed line, then a button.
  await page.keyboard.type("get coins");
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "西 w" }).click();
  await page.focus("#command");
  await page.keyboard.type("g");
  await page.waitForTimeout(200);
  assert.deepEqual(await writtenIn(page), { text: firstScreen, drawn: true }, "the first screen went before the module was ready");
  assert.equal(await page.evaluate(() => window.ninerooms.waiting), "nothing");
  releaseModule();
  // The same lines typed one by one into a game that is ready.
  const sent = ["e", "get coins", "get coins", "w"];
  const reference = await fixture.open(`?seed=${game.seed}`, { serviceWorkers: "block" });
  for (const line of sent) {
    await reference.waitForFunction(() => window.ninerooms?.waiting === "line");
    await reference.keyboard.type(line);
    await reference.keyboard.press("Enter");
  }
  await reference.waitForFunction(() => window.ninerooms.waiting === "line");
  const log = await reference.$eval("#log", (element) => element.textContent);
  await reference.context().close();
  assert.ok(log.startsWith("這裡是中間的房間。"), "the reference game did not go back west");
  await expectLog(page, log, "line");
  // The line not yet sent stays in the input; the history has all four.
  assert.equal(await page.inputValue("#command"), "g");
  await page.fill("#command", "");
  for (const line of ["w", "get coins", "get coins", "e"]) {
    await page.keyboard.press("ArrowUp");
    assert.equal(await page.inputValue("#command"), line);
  }
  await context.close();
});

// When the page first opens localStorage and sessionStorage
// (window.storageAt); a move typed in the first frame that shows the
// written-in first screen, as a player at once would (window.typed); and
// when its answer is in the log (window.answerAt).
function recordTheStorage({ first, answer }) {
  window.storageAt = {};
  for (const name of ["localStorage", "sessionStorage"]) {
    const storage = Object.getOwnPropertyDescriptor(window, name);
    Object.defineProperty(window, name, {
      configurable: true,
      get() {
        window.storageAt[name] ??= performance.now();
        return storage.get.call(this);
      },
    });
  }
  const look = () => {
    const screen = document.querySelector("#log > .first-screen");
    if (screen?.textContent !== first || !screen.checkVisibility()) {
      requestAnimationFrame(look);
      return;
    }
    window.typed = performance.now();
    const log = document.getElementById("log");
    new MutationObserver(() => {
      if (window.answerAt === undefined && log.textContent === answer) window.answerAt = performance.now();
    }).observe(log, { childList: true, subtree: true, characterData: true });
    const input = document.getElementById("command");
    input.value = "e";
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  };
  requestAnimationFrame(look);
}

test("a move typed at the first frame in a new tab waits for no storage, opened only once its answer is in the log, and a reload at once still resumes the next move", async () => {
  const game = steps("pick-up-coins");
  const context = await fixture.context({ serviceWorkers: "block" });
  await context.addInitScript(recordTheStorage, { first: game.steps[0].log, answer: game.steps[1].log });
  const page = await context.newPage();
  await page.goto(`${fixture.origin}/?seed=${game.seed}`);
  await page.waitForFunction(() => window.answerAt !== undefined && Object.keys(window.storageAt).length === 2);
  const saved = JSON.parse(await storedSave(page)).journal;
  assert.equal(saved, `ninerooms-save 1\nseed ${game.seed}\nline e\n`);
  const { typed, answer, opened } = await page.evaluate(() => ({ typed: window.typed, answer: window.answerAt, opened: window.storageAt }));
  assert.ok(answer > typed);
  for (const [name, at] of Object.entries(opened)) assert.ok(at > answer, `${name} was opened at ${at} ms, before the answer at ${answer} ms`);
  // The next move, and a reload before its save's frame: the page writes
  // it as it goes.
  await page.evaluate(() => {
    const input = document.getElementById("command");
    input.value = "get coins";
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
  });
  await page.reload();
  await expectLog(page, game.steps[2].log, "line", "after the reload");
  await context.close();
});

test("a browser that compiles and instantiates only small modules at once on the page's thread plays the same, the usual way", async () => {
  const game = steps("pick-up-coins");
  const context = await fixture.context({ serviceWorkers: "block" });
  // As Chromium before 115 and some WebViews do above 4 KB; the
  // asynchronous calls made instead are counted.
  await context.addInitScript(() => {
    window.wasmCalls = [];
    for (const [name, instead] of [["Module", "compile"], ["Instance", "instantiate"]]) {
      WebAssembly[name] = new Proxy(WebAssembly[name], {
        construct() {
          throw new RangeError(`WebAssembly.${name} is disallowed on the main thread, if the buffer size is larger than 4KB.`);
        },
      });
      const original = WebAssembly[instead];
      WebAssembly[instead] = (...args) => (window.wasmCalls.push(instead), original.apply(WebAssembly, args));
    }
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(`${fixture.origin}/?seed=${game.seed}`);
  for (const [i, step] of game.steps.entries()) {
    await expectLog(page, step.log, step.waiting, `step ${i}`);
    if (step.waiting === "key") await page.keyboard.press("Space");
    else await typeLine(page, step.type);
  }
  await expectLog(page, game.end, "end");
  // A new game starts from the module compiled for the first.
  await page.keyboard.press("Enter");
  await expectLog(page, firstScreen, "line");
  assert.deepEqual(await page.evaluate(() => window.wasmCalls), ["compile", "instantiate", "instantiate"]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a reload that resumes a game, or a load that fails, never draws the first screen; another seed's address takes it up, and so does a reload after 「新遊戲」", async () => {
  const game = steps("pick-up-coins");
  const context = await fixture.context({ serviceWorkers: "block" });
  const page = await context.newPage();
  await page.goto(`${fixture.origin}/?seed=${game.seed}`);
  for (const step of game.steps.slice(0, 2)) {
    await expectLog(page, step.log, step.waiting);
    await page.keyboard.type(step.type);
    await page.keyboard.press("Enter");
  }
  await expectLog(page, game.steps[2].log, "line");
  await context.addInitScript(watchTheFirstScreen);
  // The module held back a while, so that frames are drawn before it is ready.
  const releaseModule = await holdBack(context, "ninerooms.wasm");
  await page.reload({ waitUntil: "commit" });
  await page.waitForFunction(() => document.readyState !== "loading");
  await page.waitForTimeout(300);
  releaseModule();
  await expectLog(page, game.steps[2].log, "line", "after the reload");
  assert.equal(await page.evaluate(() => window.firstScreenDrawn), false, "the reload drew the first screen");
  await context.unroute("**/ninerooms.wasm");

  for (const [query, message] of [
    ["?seed=abc", "網址中的種子「abc」不能用：?seed= 要是 0 到 4294967295 的十進位整數。按「新遊戲」以目前的時間當種子開始遊戲。"],
    ["?seed=", "網址中的種子「」不能用：?seed= 要是 0 到 4294967295 的十進位整數。按「新遊戲」以目前的時間當種子開始遊戲。"],
  ]) {
    await page.goto(`${fixture.origin}/${query}`);
    await expectLog(page, message, "failed", query);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.equal(await page.evaluate(() => window.firstScreenDrawn), false, query);
  }

  // The address asks for another game than the one kept: it starts on the first screen.
  await page.goto(`${fixture.origin}/?seed=${game.seed}`);
  await expectLog(page, game.steps[2].log, "line", "resumed once more");
  await page.goto(`${fixture.origin}/?seed=1`);
  await expectLog(page, firstScreen, "line", "another seed");
  assert.equal(await page.$eval("#log", (log) => log.childNodes.length === 1 && log.firstChild.className === "first-screen"), true);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await page.evaluate(() => window.firstScreenDrawn), true);

  // A game given up with 「新遊戲」 loses its save, and so the note of it: the
  // next reload draws the first screen before page.js runs.
  await page.keyboard.type("e");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.ninerooms.waiting === "line" && history.state?.nineroomsSave === true);
  await page.getByRole("button", { name: "新遊戲" }).click();
  await page.getByRole("button", { name: "放棄這一局" }).click();
  await expectLog(page, firstScreen, "line", "a new game");
  const releasePage = await holdBack(context, "page.js");
  await page.reload({ waitUntil: "commit" });
  await page.waitForSelector("#log > .first-screen", { state: "visible" });
  assert.equal(await page.evaluate(() => window.ninerooms), undefined);
  releasePage();
  await expectLog(page, firstScreen, "line", "reloaded after 「新遊戲」");
  assert.equal(await page.evaluate(() => window.firstScreenDrawn), true);
  await context.close();
});

const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// The service worker's cache, each file's address and the SHA-256 of its
// bytes, once the worker is ready.
function cached(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    const files = {};
    for (const request of await cache.keys()) {
      const bytes = await (await cache.match(request)).arrayBuffer();
      const hash = [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))].map((byte) => byte.toString(16).padStart(2, "0"));
      files[new URL(request.url).pathname] = hash.join("");
    }
    return { names, files };
  });
}

test("a first visit asks the server for each file once, the service worker's copies included, and they are the build's", async () => {
  const site = fixture.site;
  const expected = {};
  for (const name of fs.readdirSync(site).filter((name) => name !== "sw.js")) {
    expected[name === "index.html" ? "/" : `/${name}`] = sha256(fs.readFileSync(path.join(site, name)));
  }
  for (const query of ["", "?seed=256"]) {
    const server = await serveSite(site);
    const context = await fixture.context();
    try {
      const page = await context.newPage();
      await page.goto(`${originOf(server)}/${query}`);
      await expectLog(page, firstScreen, "line", query);
      const { names, files } = await cached(page);
      assert.equal(names.length, 1);
      assert.deepEqual(files, expected, query);
      // Whatever the page would still ask for, it has asked by now.
      await page.waitForTimeout(300);
      const once = Object.fromEntries(Object.keys(expected).map((file) => [file, 1]));
      assert.deepEqual(Object.fromEntries([...server.asked].sort()), { ...once, "/sw.js": 1 }, query);
    } finally {
      await context.close();
      server.close();
    }
  }
});

test("a file the browser holds from another build is fetched anew for the service worker", async () => {
  const site = copySite(fixture.site, path.join(scratch, "rebuilt"));
  // The first load finds no worker to register, and leaves page.js in the browser's cache.
  const worker = fs.readFileSync(path.join(site, "sw.js"), "utf8");
  fs.rmSync(path.join(site, "sw.js"));
  const server = await serveSite(site);
  const context = await fixture.context();
  try {
    const page = await context.newPage();
    await page.goto(`${originOf(server)}/`);
    await expectLog(page, firstScreen, "line");
    // Then page.js changes on the server, with a worker that lists it.
    const oldScript = fs.readFileSync(path.join(site, "page.js"));
    const newScript = Buffer.concat([oldScript, Buffer.from("// another build\n")]);
    fs.writeFileSync(path.join(site, "page.js"), newScript);
    fs.writeFileSync(path.join(site, "sw.js"), worker.replace(sha256(oldScript), sha256(newScript)).replace(/ninerooms-([0-9a-f]+)/, "ninerooms-new$1"));
    await page.evaluate(() => navigator.serviceWorker.register("sw.js"));
    const { files } = await cached(page);
    assert.equal(files["/page.js"], sha256(newScript));
    assert.equal(files["/"], sha256(fs.readFileSync(path.join(site, "index.html"))));
    assert.equal(server.asked.get("/page.js"), 2);
    assert.equal(server.asked.get("/"), 1);
  } finally {
    await context.close();
    server.close();
  }
});

test("nothing was asked of any host but the local servers", () => {
  for (const host of fixture.hostsAsked) assert.match(host, /^127\.0\.0\.1:\d+$/);
});
