// What a screen reader on Linux is told about the log: headful Chromium
// under Xvfb with its accessibility forced on, on a private D-Bus session
// with the accessibility bus, heard by a listener through pyatspi. Each
// step of a game must insert only its new lines, and delete the log's
// text only where the game clears the screen.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";

import { logOf, originOf, serveSite, setting, stepsOf } from "./site-browser.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const python = "/usr/bin/python3";
const started = [];
let server;
let listener;
let heard = [];

function begin(command, args, options) {
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "ignore"], ...options });
  started.push(child);
  return child;
}

function firstLine(child) {
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once("line", resolve);
    child.once("exit", () => reject(new Error(`${child.spawnfile} ended`)));
  });
}

const env = { ...process.env };

before(async () => {
  server = await serveSite(setting("NINEROOMS_SITE"));
  // A display of its own, and a private session bus with the accessibility bus on it.
  const xvfb = begin("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"]);
  env.DISPLAY = `:${(await firstLine(xvfb)).trim()}`;
  const bus = begin("dbus-daemon", ["--session", "--nofork", "--print-address=1"]);
  env.DBUS_SESSION_BUS_ADDRESS = (await firstLine(bus)).trim();
  begin("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], { env });
  for (let tries = 0; ; tries++) {
    const set = spawnSync("dbus-send", ["--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"], { env });
    if (set.status === 0) break;
    assert.ok(tries < 50, "the accessibility bus did not start");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  listener = begin(python, [path.join(here, "atspi-listen.py")], { env });
  const lines = readline.createInterface({ input: listener.stdout });
  const ready = new Promise((resolve) => lines.once("line", resolve));
  lines.on("line", (line) => {
    const event = JSON.parse(line);
    if (!event.ready) heard.push(event);
  });
  await ready;
});

after(() => {
  server?.close();
  for (const child of started.reverse()) child.kill();
});

test("a screen reader is told each step's new lines only, and of a deletion only where the game clears the screen", async () => {
  const { chromium } = createRequire(path.join(setting("NINEROOMS_NODE_MODULES"), "resolve.js"))("playwright-core");
  const browser = await chromium.launch({
    executablePath: setting("NINEROOMS_CHROMIUM"),
    headless: false,
    env,
    args: ["--force-renderer-accessibility", "--disable-gpu", "--no-first-run", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])],
  });
  try {
    const page = await browser.newPage();
    const coins = stepsOf(setting("NINEROOMS_TRANSCRIPTS"), "pick-up-coins");
    await page.goto(`${originOf(server)}/?seed=${coins.seed}`);
    const waitFor = (state) => page.waitForFunction((wanted) => window.ninerooms?.waiting === wanted, state);
    await waitFor("line");
    await page.focus("#command");
    const settle = () => page.waitForTimeout(1000);
    await settle();
    const type = (line) => async () => {
      await page.keyboard.type(line);
      await page.keyboard.press("Enter");
    };
    // [what, act, what the game then waits for, whether it clears the screen, the line echoed]
    const steps = [
      ["a refusal", type("x"), "line", false, "x"],
      ["another refusal", type("zz"), "line", false, "zz"],
      ["a move", type("e"), "line", true, null],
      ["the ferry's question", type("quit"), "answer", true, null],
      ["a pause", type("n"), "key", false, "n"],
      ["the pause released", () => page.keyboard.press("Space"), "line", true, null],
    ];
    for (const [what, act, waiting, clears, echo] of steps) {
      const before = await logOf(page);
      heard = [];
      await act();
      await waitFor(waiting);
      await settle();
      const after = await logOf(page);
      const events = heard;
      // The lines the step added, as a reader should hear them: not the echo.
      let added = clears ? after : after.slice(before.length);
      if (!clears) assert.equal(after.slice(0, before.length), before, what);
      if (echo !== null) added = added.replace(`${echo}\n`, "");
      const inserted = events.filter((event) => event.type === "object:text-changed:insert" && event.role !== "log").map((event) => event.text);
      const sorted = (lines) => lines.filter((line) => line !== "\n").sort();
      assert.deepEqual(sorted(inserted), sorted(added.split(/(?<=\n)/)), `${what}: the text inserted`);
      const deletions = events.filter((event) => event.type === "object:text-changed:delete");
      assert.equal(deletions.some((event) => event.role !== "log"), false, `${what}: a line's text was deleted`);
      assert.equal(deletions.length, clears ? 1 : 0, `${what}: ${JSON.stringify(deletions)}`);
    }
  } finally {
    await browser.close();
  }
});
