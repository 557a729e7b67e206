// Writes the game's first screen into the page at build time, so that it
// shows before the module is ready: the site's own module, run under Node
// as the page runs it, up to its first read. Every new game starts on the
// same screen whatever its seed; two seeds far apart must agree, or the
// build fails. The page's icon goes in too, as a data: address, so that a
// load asks for one file fewer (and the browser's own late fetch of it
// cannot cross the service worker's).
//
//   node prerender.mjs SITE TEMPLATE OUTPUT
// SITE holds ninerooms.js, ninerooms.wasm and icon.svg; TEMPLATE is the
// page with the marker below inside its log; OUTPUT is the page to write.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";

const marker = "<!-- the first screen -->";
const [site, template, output] = process.argv.slice(2);
if (output === undefined) {
  console.error("usage: node prerender.mjs SITE TEMPLATE OUTPUT");
  process.exit(2);
}

// The loader defines createNinerooms; it is built for the web, and needs
// nothing of it when it is handed the compiled module.
new vm.Script(fs.readFileSync(path.join(site, "ninerooms.js"), "utf8"), { filename: "ninerooms.js" }).runInThisContext();
const compiled = await WebAssembly.compile(fs.readFileSync(path.join(site, "ninerooms.wasm")));

// What a fresh game shows up to its first read, and what that read is.
function firstScreen(seed) {
  return new Promise((resolve, reject) => {
    const decoder = new TextDecoder("utf-8", { fatal: true });
    const encoder = new TextEncoder();
    let text = "";
    let done = false;
    const stop = (result) => {
      done = true;
      resolve(result);
    };
    const terminal = {
      // Never answered: the game waits there for ever, and is dropped.
      read(max, kind) {
        if (!done) stop({ text: text + decoder.decode(), read: kind });
        return new Promise(() => {});
      },
      waitForKey() {
        if (!done) stop({ text: text + decoder.decode(), read: "key" });
        return new Promise(() => {});
      },
      write(bytes) {
        text += decoder.decode(bytes, { stream: true });
      },
      clear() {
        text = "";
      },
      // As on a desktop; the first screen has no pause to ask for a key.
      touchScreen: false,
    };
    const print = (line) => terminal.write(encoder.encode(`${line}\n`));
    createNinerooms({
      terminal,
      instantiateWasm(imports, receive) {
        const instance = new WebAssembly.Instance(compiled, imports);
        receive(instance);
        return instance.exports;
      },
      print,
      printErr: print,
    }).then((module) => {
      const all = ["ninerooms", "--seed", String(seed)];
      const argv = module._malloc(4 * (all.length + 1));
      all.forEach((arg, i) => {
        const size = module.lengthBytesUTF8(arg) + 1;
        const copy = module._malloc(size);
        module.stringToUTF8(arg, copy, size);
        module.setValue(argv + 4 * i, copy, "i32");
      });
      module.setValue(argv + 4 * all.length, 0, "i32");
      return module.ccall("main", "number", ["number", "number"], [all.length, argv], { async: true });
    }).then((status) => {
      if (!done) reject(new Error(`the game ended (status ${status}) before its first read`));
    }, reject);
  });
}

const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
// As the page's log holds text: a block of lines, one element a line, the
// last (the prompt) without its end.
const lines = (text) => (text.match(/[^\n]*\n|[^\n]+$/g) ?? []).map((line) => `<div>${escape(line)}</div>`).join("");

const low = await firstScreen(0);
const high = await firstScreen(4294967295);
if (low.read !== "line" || low.text === "") {
  throw new Error(`a new game does not start at a command prompt (its first read is ${low.read})`);
}
if (high.text !== low.text || high.read !== low.read) {
  throw new Error("two seeds start on different first screens: there is no one first screen to write in");
}
const page = fs.readFileSync(template, "utf8");
const iconLink = '<link rel="icon" href="icon.svg" type="image/svg+xml">';
for (const needed of [marker, iconLink]) {
  if (page.split(needed).length !== 2) throw new Error(`${template} must hold ${needed} once`);
}
const icon = fs.readFileSync(path.join(site, "icon.svg"), "utf8").trim().replace(/\n/g, "");
const iconAddress = `data:image/svg+xml,${encodeURIComponent(icon)}`;
fs.writeFileSync(
  output,
  page
    .replace(marker, `<div class="first-screen">${lines(low.text)}</div>`)
    .replace(iconLink, `<link rel="icon" href="${iconAddress}" type="image/svg+xml">`),
);
