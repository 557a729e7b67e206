// Lighthouse (from web/package-lock.json) on the site's first screen, as a
// phone and as a desktop, in Debian's Chromium: accessibility, best
// practices and SEO, each at 100.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";

import { originOf, serveSite, setting } from "./site-browser.mjs";

const run = promisify(execFile);
let server;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "ninerooms-lighthouse-"));
before(async () => {
  server = await serveSite(setting("NINEROOMS_SITE"));
});
after(() => {
  server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

for (const device of ["mobile", "desktop"]) {
  test(`Lighthouse scores 100 for accessibility, best practices and SEO, ${device}`, async () => {
    const report = path.join(scratch, `${device}.json`);
    const flags = ["--headless=new", "--disable-gpu", "--no-first-run", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])];
    await run(
      process.execPath,
      [
        path.join(setting("NINEROOMS_NODE_MODULES"), "lighthouse", "cli", "index.js"),
        `${originOf(server)}/?seed=1`,
        "--only-categories=accessibility,best-practices,seo",
        ...(device === "desktop" ? ["--preset=desktop"] : []),
        `--chrome-flags=${flags.join(" ")}`,
        "--output=json",
        `--output-path=${report}`,
        "--quiet",
      ],
      { env: { ...process.env, CHROME_PATH: setting("NINEROOMS_CHROMIUM") }, timeout: 180000 },
    );
    const { categories, audits, runtimeError } = JSON.parse(fs.readFileSync(report, "utf8"));
    assert.equal(runtimeError, undefined);
    const failed = Object.values(audits)
      .filter((audit) => audit.score !== null && audit.score < 1 && ["binary", "numeric"].includes(audit.scoreDisplayMode))
      .map((audit) => `${audit.id}: ${audit.title}`);
    assert.deepEqual(
      Object.fromEntries(Object.entries(categories).map(([name, category]) => [name, category.score])),
      { accessibility: 1, "best-practices": 1, seo: 1 },
      failed.join("\n"),
    );
  });
}
