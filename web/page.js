// The page: a terminal (xterm.js) that edits lines as a terminal does, and
// one game module per game, which awaits the terminal's lines and keys.
"use strict";

(() => {
  const screenReaderKey = "ninerooms.screenReaderMode";

  // The accessibility tree costs nothing visible, so it is on unless the
  // player turned it off.
  function storedScreenReaderMode() {
    try {
      return localStorage.getItem(screenReaderKey) !== "off";
    } catch {
      return true;
    }
  }

  const term = new Terminal({
    fontFamily: '"Noto Sans Mono CJK TC", "Microsoft JhengHei", monospace',
    fontSize: 16,
    convertEol: true,
    scrollback: 1000,
    screenReaderMode: storedScreenReaderMode(),
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(document.getElementById("terminal"));
  fit.fit();
  window.addEventListener("resize", () => fit.fit());
  // Tab leaves the terminal, so the rest of the page can be reached from the
  // keyboard; no command has a tab in it.
  term.attachCustomKeyEventHandler((event) => event.key !== "Tab");

  const toggle = document.getElementById("screen-reader");
  toggle.checked = term.options.screenReaderMode;
  toggle.addEventListener("change", () => {
    term.options.screenReaderMode = toggle.checked;
    try {
      localStorage.setItem(screenReaderKey, toggle.checked ? "on" : "off");
    } catch {
      // A page without storage forgets the choice on the next visit.
    }
  });

  // What the game waits for ("line", "key" or "nothing"), how many games
  // have started, and writes the terminal has not shown yet: for tests and
  // the benchmark, which watch the page from outside.
  const watch = { waiting: "nothing", games: 0, writesPending: 0, terminal: term };
  window.ninerooms = watch;

  function show(data) {
    watch.writesPending++;
    term.write(data, () => watch.writesPending--);
  }

  // The line discipline: typed text is echoed and edited until Enter; the
  // game reads finished lines only, in UTF-8.
  const encoder = new TextEncoder();
  let editing = [];
  let typedAhead = [];
  let afterCarriageReturn = false;
  let pendingRead = null;
  let pendingKey = null;

  // Full-width characters take two cells, so Backspace takes two back.
  function cellsOf(character) {
    return /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6\u{20000}-\u{3fffd}]/u.test(
      character,
    )
      ? 2
      : 1;
  }

  // One key press each: an escape sequence (arrows, function keys) whole,
  // otherwise one character.
  function splitKeys(data) {
    const keys = [];
    let start = 0;
    while (start < data.length) {
      let end = start + 1;
      if (data[start] === "\x1b" && data[start + 1] === "[") {
        end = start + 2;
        while (end < data.length && !/[\x40-\x7e]/.test(data[end])) end++;
        end = Math.min(end + 1, data.length);
      } else if (data[start] === "\x1b" && data[start + 1] === "O") {
        end = Math.min(start + 3, data.length);
      } else if (data.codePointAt(start) > 0xffff) {
        end = start + 2;
      }
      keys.push(data.slice(start, end));
      start = end;
    }
    return keys;
  }

  function deliver() {
    if (pendingRead === null || typedAhead.length === 0) return;
    const { max, resolve } = pendingRead;
    pendingRead = null;
    const bytes = typedAhead.shift();
    if (bytes.length > max) typedAhead.unshift(bytes.subarray(max));
    watch.waiting = "nothing";
    resolve(bytes.subarray(0, max));
  }

  function editLine(key) {
    const isLineEnd = key === "\r" || key === "\n";
    const pairedLineEnd = key === "\n" && afterCarriageReturn;
    afterCarriageReturn = key === "\r";
    if (pairedLineEnd) return;
    if (isLineEnd) {
      show("\r\n");
      typedAhead.push(encoder.encode(editing.join("") + "\n"));
      editing = [];
      deliver();
    } else if (key === "\x7f" || key === "\b") {
      if (editing.length > 0) {
        const cells = cellsOf(editing.pop());
        show("\b".repeat(cells) + " ".repeat(cells) + "\b".repeat(cells));
      }
    } else if (key.length === 1 && key < " " && key !== "\t") {
      // Escape and the other control keys have no place in a command.
    } else if (key[0] !== "\x1b") {
      editing.push(key);
      show(key);
    }
  }

  term.onData((data) => {
    for (const key of splitKeys(data)) {
      if (pendingKey !== null) {
        // A pause takes one key, unechoed, and nothing of it reaches the game.
        const resolve = pendingKey;
        pendingKey = null;
        watch.waiting = "nothing";
        resolve(true);
      } else {
        editLine(key);
      }
    }
  });

  // What the game's module calls (see src/console/ConsoleWeb.cpp).
  const terminal = {
    read(max) {
      return new Promise((resolve) => {
        pendingRead = { max, resolve };
        watch.waiting = "line";
        deliver();
      });
    },
    waitForKey() {
      return new Promise((resolve) => {
        pendingKey = resolve;
        watch.waiting = "key";
      });
    },
    write(bytes) {
      show(bytes);
    },
    clear() {
      // Home, erase the screen, erase the scroll-back.
      show("\x1b[H\x1b[2J\x1b[3J");
    },
  };

  // The module is compiled once; each game gets a fresh instance of it, so
  // every game starts from the program's initial state, even offline.
  const compiled = fetch("ninerooms.wasm")
    .then((response) => {
      if (!response.ok) throw new Error(`ninerooms.wasm: ${response.status}`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));

  function startModule() {
    return new Promise((resolve, reject) => {
      createNinerooms({
        terminal,
        instantiateWasm(imports, receive) {
          compiled.then((module) => WebAssembly.instantiate(module, imports)).then((instance) => receive(instance), reject);
          return {};
        },
        print: (text) => show(text + "\n"),
        printErr: (text) => show(text + "\n"),
        // The module itself is thenable: hand it over wrapped.
      }).then((module) => resolve({ module }), reject);
    });
  }

  // ?seed=N plays the game that `ninerooms --seed N` plays.
  function programArguments() {
    const seed = new URLSearchParams(location.search).get("seed");
    return seed === null ? [] : ["--seed", seed];
  }

  // main's return value, once the game has ended.
  function runMain(module, args) {
    const all = ["ninerooms", ...args];
    const argv = module._malloc(4 * (all.length + 1));
    all.forEach((arg, i) => {
      const size = module.lengthBytesUTF8(arg) + 1;
      const copy = module._malloc(size);
      module.stringToUTF8(arg, copy, size);
      module.setValue(argv + 4 * i, copy, "i32");
    });
    module.setValue(argv + 4 * all.length, 0, "i32");
    return module.ccall("main", "number", ["number", "number"], [all.length, argv], { async: true });
  }

  async function play() {
    const args = programArguments();
    for (;;) {
      watch.games++;
      const { module } = await startModule();
      const status = await runMain(module, args);
      show(status === 0 ? "\n遊戲結束。按任意鍵開始新的遊戲。\n" : `\n遊戲結束（結束狀態 ${status}）。按任意鍵重新開始。\n`);
      await terminal.waitForKey();
      // What was typed for the old game is not played in the new one.
      editing = [];
      typedAhead = [];
      terminal.clear();
    }
  }

  term.focus();
  play().catch((error) => {
    watch.waiting = "nothing";
    show(`\n無法執行遊戲：${error}\n`);
  });
})();
