// What the browser test and the benchmark share: a static server for the
// site, Debian's Chromium driven by playwright-core, and the screen as text.
import fs from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import path from "node:path";

// Flags for a quiet, local, reproducible browser: nothing but our server.
const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
};

// A plain static server on the loopback address, as any would serve the site.
export function serveSite(site) {
  const root = path.resolve(site);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname).slice(1) || "index.html";
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": contentTypes[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The screen as the player sees it: each row's text, blank rows at the
// bottom left out.
export async function screenOf(page) {
  const rows = await page.$$eval(".xterm-rows > div", (divs) =>
    divs.map((div) => div.textContent.replace(/\u00a0/g, " ").trimEnd()),
  );
  while (rows.length > 0 && rows[rows.length - 1] === "") rows.pop();
  return rows.join("\n");
}

// A browser with a profile of its own in `profile` (a fresh directory), its
// pages 1000 × 1000 pixels.
export function launchChromium(nodeModules, executablePath, profile) {
  const { chromium } = createRequire(path.join(nodeModules, "resolve.js"))("playwright-core");
  return chromium.launchPersistentContext(profile, {
    executablePath,
    args: chromiumFlags,
    viewport: { width: 1000, height: 1000 },
  });
}
