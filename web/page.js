// The page: the game's text as HTML in a log, an input line under it and a
// button for each command, and one game module per game, which awaits the
// page's lines and keys. A journal in localStorage lets a reload resume the
// game, and a service worker keeps the site for offline play.
"use strict";

(() => {
  const journalKey = "ninerooms.journal";
  const journalVersion = 1;
  const maxSeed = 4294967295;
  const serveCommand = "python3 -m http.server -b 127.0.0.1 -d build-web/site";

  const log = document.getElementById("log");
  const input = document.getElementById("command");
  const newGameButton = document.getElementById("new-game");
  const continueButton = document.getElementById("continue");
  const gameButtons = [...document.querySelectorAll("button[data-when]")];
  const encoder = new TextEncoder();
  const touchScreen = matchMedia("(pointer: coarse)").matches;

  // What the game waits for: "line" (a command), "answer" (the ferry's),
  // "key" (a pause), "end" (the game is over), "failed" (it cannot be
  // played) or "nothing" (it is busy); and how many games have started.
  // For tests and the benchmark, which watch the page from outside.
  const watch = { waiting: "nothing", games: 0 };
  window.ninerooms = watch;

  // The log: the text since the last clear, with each line that the game
  // read after its prompt. While a journal is replayed it is kept here
  // only, and drawn once the replay has caught up.
  let logText = "";
  let drawing = true;
  let scrollPending = false;

  function scrollToNewest() {
    if (scrollPending) return;
    scrollPending = true;
    requestAnimationFrame(() => {
      scrollPending = false;
      log.scrollTop = log.scrollHeight;
    });
  }

  function show(text) {
    logText += text;
    if (!drawing) return;
    const last = log.lastChild;
    if (last !== null && last.nodeType === Node.TEXT_NODE) {
      last.appendData(text);
    } else {
      log.append(text);
    }
    scrollToNewest();
  }

  function clearLog() {
    logText = "";
    if (drawing) log.textContent = "";
  }

  function drawLog() {
    drawing = true;
    log.textContent = logText;
    scrollToNewest();
  }

  // A page that cannot play says why, in the log, and waits for nothing.
  function fail(message) {
    game = null;
    drawing = true;
    logText = "";
    log.textContent = message;
    setWaiting("failed");
  }

  class LoadFailure extends Error {
    constructor(file, why) {
      super(`無法載入 ${file}：${why}。`);
    }
  }

  function httpReason(status) {
    return status === 404 ? "伺服器上沒有這個檔案（HTTP 404）" : `伺服器回應 HTTP ${status}`;
  }

  // The game's module, in two files fetched at once: the WebAssembly,
  // compiled once for every game, and the script that starts it. index.html
  // starts both while the page is read; after a failure, the next game
  // fetches them again.
  function loadWasm() {
    const file = "ninerooms.wasm";
    const early = window.nineroomsWasm;
    window.nineroomsWasm = undefined;
    return (early ?? fetch(file).then((response) => ({ response, compiled: null })))
      .catch(() => {
        throw new LoadFailure(file, "連不上伺服器");
      })
      .then(({ response, compiled }) => {
        if (!response.ok) throw new LoadFailure(file, httpReason(response.status));
        // Compiled as it came in when it could be (served as
        // application/wasm), else from its bytes, which say what is wrong.
        return (compiled ?? Promise.reject(new Error("not compiled yet"))).catch(() =>
          response
            .arrayBuffer()
            .catch(() => {
              throw new LoadFailure(file, "傳輸中斷");
            })
            .then((bytes) =>
              WebAssembly.compile(bytes).catch(() => {
                throw new LoadFailure(file, "檔案不完整或已損壞，無法編譯");
              }),
            ),
        );
      });
  }

  function loadScript() {
    const file = "ninerooms.js";
    if (typeof createNinerooms === "function") return Promise.resolve();
    return new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = file;
      script.onload = () => {
        if (typeof createNinerooms === "function") {
          resolve();
        } else {
          reject(new LoadFailure(file, "檔案不完整或已損壞"));
        }
      };
      // The element does not say why; asking again does.
      script.onerror = () =>
        fetch(file).then(
          (response) =>
            reject(new LoadFailure(file, response.ok ? "瀏覽器無法執行它" : httpReason(response.status))),
          () => reject(new LoadFailure(file, "連不上伺服器")),
        );
      document.head.append(script);
    });
  }

  // The journal: a format version, the seed, and every line and key the
  // game got, in order (a line as its text, a key as null).
  function saveJournal(session) {
    try {
      localStorage.setItem(
        journalKey,
        JSON.stringify({ version: journalVersion, seed: session.seed, sent: session.sent }),
      );
      noteSaveInHistory(true);
    } catch {
      // Storage that is full or refused loses the resume, not the game.
      removeJournal();
    }
  }

  function removeJournal() {
    noteSaveInHistory(false);
    try {
      localStorage.removeItem(journalKey);
    } catch {
      // Nothing was kept, then.
    }
  }

  // null when there is none; "bad" when it cannot be read.
  function readJournal() {
    let text;
    try {
      text = localStorage.getItem(journalKey);
    } catch {
      return null;
    }
    if (text === null) return null;
    try {
      const journal = JSON.parse(text);
      const good =
        journal !== null &&
        journal.version === journalVersion &&
        Number.isInteger(journal.seed) &&
        journal.seed >= 0 &&
        journal.seed <= maxSeed &&
        Array.isArray(journal.sent) &&
        journal.sent.every((entry) => entry === null || (typeof entry === "string" && !/[\r\n]/.test(entry)));
      return good ? journal : "bad";
    } catch {
      return "bad";
    }
  }

  // ?seed=N plays the game that `ninerooms --seed N` plays: N in plain
  // decimal digits, as the command line takes it.
  function seedInAddress() {
    const parameters = new URLSearchParams(location.search);
    if (!parameters.has("seed")) return {};
    const text = parameters.get("seed");
    if (/^[0-9]+$/.test(text) && Number(text) <= maxSeed) return { seed: Number(text) };
    return { bad: text };
  }

  // The clock's second, as the game takes time(0) when it has no seed.
  function clockSeed() {
    return Math.floor(Date.now() / 1000) % 2 ** 32;
  }

  function setWaiting(waiting) {
    watch.waiting = waiting;
    if (waiting === "nothing") return;
    const focused = document.activeElement;
    for (const button of gameButtons) button.disabled = button.dataset.when !== waiting;
    // A button that has just been pressed and no longer applies gives the
    // focus back to the input line.
    if (focused instanceof HTMLButtonElement && focused.disabled && !touchScreen) input.focus();
  }

  // Start-up. The build plays the module to its first read and writes that
  // screen into the log (#first-screen), so that it shows before the module
  // is ready; index.html hides it before the first frame when the load
  // starts elsewhere (a game to resume). The first new game of a load takes
  // it over: the module's own text is kept aside until that read, and when
  // it is the same the screen is left as it is, else drawn anew. Anything
  // else in the log (the message for a page without JavaScript) goes.
  let writtenIn = document.getElementById("first-screen");
  for (const node of [...log.childNodes]) if (node !== writtenIn) node.remove();

  // Once per load: whether the written-in screen is still there to take.
  function takeFirstScreen() {
    const screen = writtenIn;
    writtenIn = null;
    if (screen === null || !screen.isConnected) return null;
    document.documentElement.classList.remove("no-first-screen");
    return screen;
  }

  function keptFirstScreen(session) {
    const screen = session.firstScreen;
    if (!screen) return false;
    session.firstScreen = null;
    if (!screen.isConnected || logText !== screen.textContent || log.childNodes.length !== 1) return false;
    drawing = true;
    scrollToNewest();
    return true;
  }

  // Whether this tab has a game to resume, noted in its history entry,
  // which a reload keeps: index.html reads it before the first frame
  // without waiting for the browser's storage.
  function noteSaveInHistory(saved) {
    if ((history.state?.nineroomsSave === true) === saved) return;
    try {
      history.replaceState({ ...history.state, nineroomsSave: saved }, "");
    } catch {
      // Then a reload shows the first screen until the game is resumed.
    }
  }

  // Lines sent before page.js ran (index.html keeps them), to be played in
  // order once the first game starts.
  function takeEarlyLines() {
    return typeof window.nineroomsEarly === "function" ? window.nineroomsEarly() : [];
  }

  // The service worker, once the page has loaded: it then finds the files
  // the page fetched in the browser's cache instead of asking again, and
  // does not compete with the module for the network.
  function registerServiceWorker() {
    if (!("serviceWorker" in navigator)) return;
    const register = () =>
      navigator.serviceWorker.register("sw.js").catch(() => {
        // Without it the game still plays, only not offline.
      });
    if (document.readyState === "complete") {
      register();
    } else {
      window.addEventListener("load", register, { once: true });
    }
  }

  // The game being played: what it was sent, what waits to be sent, and
  // the read or pause it waits in.
  let game = null;
  let compiled = null;

  function startGame(seed, replay, note) {
    const session = {
      seed,
      sent: [],
      replay,
      queue: [],
      // The bytes of a line that the game has not read whole yet.
      rest: null,
      pendingRead: null,
      pendingKey: null,
      history: replay.filter((entry) => entry !== null),
      decoder: new TextDecoder(),
    };
    const current = () => game === session;
    game = session;
    // What was typed before the first game of a load started stays.
    if (watch.games > 0) input.value = "";
    watch.games++;
    historyAt = session.history.length;
    draft = "";
    session.firstScreen = replay.length === 0 && !note && takeFirstScreen();
    drawing = replay.length === 0 && !session.firstScreen;
    if (session.firstScreen) {
      logText = "";
    } else {
      clearLog();
      if (!drawing) log.textContent = "";
    }
    if (note) show(`${note}\n`);
    setWaiting("nothing");
    // On the written-in screen the command buttons work from the start;
    // what they send waits for the module.
    if (session.firstScreen) for (const button of gameButtons) button.disabled = button.dataset.when !== "line";

    // What the game's module calls (see src/console/ConsoleWeb.cpp). An
    // abandoned game's reads wait for ever.
    session.terminal = {
      read(max, kind) {
        return new Promise((resolve) => {
          if (!current()) return;
          session.pendingRead = { max, resolve };
          waitsFor(session, kind);
        });
      },
      waitForKey() {
        return new Promise((resolve) => {
          if (!current()) return;
          session.pendingKey = resolve;
          waitsFor(session, "key");
        });
      },
      write(bytes) {
        if (current()) show(session.decoder.decode(bytes, { stream: true }));
      },
      clear() {
        if (current()) clearLog();
      },
    };

    compiled ??= Promise.all([loadWasm(), loadScript()]).then(([module]) => module);
    compiled
      .then((module) => (current() ? instantiate(session, module) : null))
      .then((module) => (current() ? runMain(module, ["--seed", String(seed)]) : null))
      .then((status) => {
        if (!current()) return;
        if (session.replay.length > 0 || !drawing) {
          // The journal's game ended before the journal did.
          unreadableJournal();
          return;
        }
        removeJournal();
        show(status === 0 ? "\n遊戲結束。按任意鍵或點一下畫面，開始新的遊戲。\n" : `\n遊戲結束（結束狀態 ${status}）。按任意鍵或點一下畫面，開始新的遊戲。\n`);
        setWaiting("end");
      })
      .catch((error) => {
        // The next game fetches the files again.
        compiled = null;
        if (current()) fail(error instanceof LoadFailure ? error.message : "無法執行遊戲：瀏覽器無法啟動它的 WebAssembly 模組。");
      });
  }

  function unreadableJournal() {
    removeJournal();
    startGame(seedInAddress().seed ?? clockSeed(), [], "上次的遊戲記錄無法讀取，已開始新的遊戲。");
  }

  // The game waits: during a replay the journal answers, otherwise the
  // lines typed ahead or the player.
  function waitsFor(session, kind) {
    if (kind !== "key" && session.rest !== null) {
      // The rest of a line longer than the read.
      deliver(session);
      return;
    }
    if (session.replay.length > 0) {
      const entry = session.replay.shift();
      if ((entry === null) !== (kind === "key")) {
        unreadableJournal();
        return;
      }
      if (entry === null) {
        releaseKey(session);
      } else {
        session.queue.unshift(entry);
        deliver(session);
      }
      return;
    }
    if (!drawing && !keptFirstScreen(session)) drawLog();
    setWaiting(kind);
    if (kind !== "key") deliver(session);
  }

  function deliver(session) {
    const read = session.pendingRead;
    if (read === null) return;
    if (session.rest === null) {
      if (session.queue.length === 0) return;
      const line = session.queue.shift();
      show(`${line}\n`);
      session.sent.push(line);
      if (drawing) saveJournal(session);
      session.rest = encoder.encode(`${line}\n`);
    }
    const bytes = session.rest;
    session.rest = bytes.length > read.max ? bytes.subarray(read.max) : null;
    session.pendingRead = null;
    setWaiting("nothing");
    read.resolve(bytes.subarray(0, read.max));
  }

  function releaseKey(session) {
    const resolve = session.pendingKey;
    if (resolve === null) return;
    session.pendingKey = null;
    session.sent.push(null);
    if (drawing) saveJournal(session);
    setWaiting("nothing");
    resolve(true);
  }

  // One fresh instance of the compiled module for each game, so every game
  // starts from the program's initial state.
  function instantiate(session, compiledModule) {
    const print = (text) => session.terminal.write(encoder.encode(`${text}\n`));
    return new Promise((resolve, reject) => {
      createNinerooms({
        terminal: session.terminal,
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiledModule, imports).then((instance) => receive(instance), reject);
          return {};
        },
        print,
        printErr: print,
        // The module itself is thenable: hand it over wrapped.
      }).then((module) => resolve({ module }), reject);
    });
  }

  // main's return value, once the game has ended.
  function runMain({ module }, args) {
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

  // A line from the input, a paste or a button: kept in order until the
  // game reads it.
  function send(line) {
    if (game === null) return;
    game.queue.push(line);
    game.history.push(line);
    historyAt = game.history.length;
    draft = "";
    deliver(game);
  }

  // A key, a click or a tap at a pause releases it; at the end of a game it
  // starts the next.
  function pressKey() {
    if (watch.waiting === "key") {
      releaseKey(game);
    } else if (watch.waiting === "end") {
      newGame();
    }
  }

  function newGame() {
    const address = seedInAddress();
    if (address.bad !== undefined) {
      // The address's bad seed is dropped: a reload resumes this game.
      const url = new URL(location.href);
      url.searchParams.delete("seed");
      history.replaceState(null, "", url);
    }
    removeJournal();
    startGame(address.seed ?? clockSeed(), []);
    if (!touchScreen) input.focus();
  }

  // History: ArrowUp and ArrowDown walk the lines sent in this game; past
  // the newest, the line being written comes back.
  let historyAt = 0;
  let draft = "";

  function walkHistory(step) {
    if (game === null) return;
    const lines = game.history;
    const at = Math.min(Math.max(historyAt + step, 0), lines.length);
    if (at === historyAt) return;
    if (historyAt === lines.length) draft = input.value;
    historyAt = at;
    input.value = at === lines.length ? draft : lines[at];
    input.setSelectionRange(input.value.length, input.value.length);
  }

  const modifierKeys = new Set(["Alt", "AltGraph", "CapsLock", "Control", "Fn", "Meta", "NumLock", "OS", "ScrollLock", "Shift"]);

  // The keyboard: Tab moves between the controls as always, Enter and
  // Space press a button; at a pause any other key releases it, and
  // otherwise typing anywhere goes to the input line.
  document.addEventListener(
    "keydown",
    (event) => {
      if (event.key === "Tab" || event.ctrlKey || event.metaKey || event.altKey || modifierKeys.has(event.key)) return;
      const onButton = event.target instanceof HTMLButtonElement && (event.key === "Enter" || event.key === " ");
      if (watch.waiting === "key" || watch.waiting === "end") {
        // A soft keyboard's key (229) is taken by its input event instead.
        if (onButton || event.isComposing || event.keyCode === 229) return;
        event.preventDefault();
        pressKey();
        return;
      }
      if (event.target === input) {
        if (event.isComposing || event.keyCode === 229) return;
        if (event.key === "Enter") {
          event.preventDefault();
          const line = input.value;
          input.value = "";
          send(line);
        } else if (event.key === "ArrowUp" || event.key === "ArrowDown") {
          event.preventDefault();
          walkHistory(event.key === "ArrowUp" ? -1 : 1);
        }
        return;
      }
      if (!onButton && [...event.key].length === 1) input.focus();
    },
    true,
  );

  // Text that arrives without a key (a soft keyboard, dictation) at a pause.
  input.addEventListener("beforeinput", (event) => {
    if (watch.waiting === "key" || watch.waiting === "end") {
      event.preventDefault();
      pressKey();
    }
  });

  // A paste of several lines plays them one by one; an unfinished last
  // line stays in the input.
  input.addEventListener("paste", (event) => {
    const text = event.clipboardData?.getData("text/plain") ?? "";
    if (!/[\r\n]/.test(text)) return;
    event.preventDefault();
    const value = input.value;
    const lines = (value.slice(0, input.selectionStart) + text + value.slice(input.selectionEnd)).split(/\r\n|\r|\n/);
    input.value = lines.pop();
    for (const line of lines) send(line);
  });

  log.addEventListener("click", pressKey);
  continueButton.addEventListener("click", pressKey);
  for (const button of gameButtons) {
    if (button.dataset.send !== undefined) {
      button.addEventListener("click", () => {
        if (!button.disabled) send(button.dataset.send);
      });
    }
  }
  newGameButton.addEventListener("click", newGame);

  // On a phone the soft keyboard shrinks the visible part of the page: the
  // screen follows it, so the input line stays above the keyboard.
  const viewport = window.visualViewport;
  if (viewport) {
    const follow = () => {
      if (Math.abs(viewport.scale - 1) > 0.01) return;
      document.documentElement.style.setProperty("--visible-height", `${viewport.height}px`);
      if (document.activeElement === input) input.scrollIntoView({ block: "nearest" });
    };
    viewport.addEventListener("resize", follow);
    follow();
  }

  const earlyLines = takeEarlyLines();
  for (const button of gameButtons) button.disabled = true;
  if (location.protocol === "file:") {
    fail(`這一頁要經由 HTTP 開啟，不能直接開啟檔案。請在專案目錄執行\n\n    ${serveCommand}\n\n再開啟 http://127.0.0.1:8000/`);
    return;
  }
  registerServiceWorker();
  if (!touchScreen) input.focus();

  const address = seedInAddress();
  if (address.bad !== undefined) {
    const shown = address.bad.replace(/[\u0000-\u001f\u007f-\u009f]/g, "\ufffd");
    fail(`網址中的種子「${shown.length > 40 ? `${shown.slice(0, 40)}…` : shown}」不能用：?seed= 要是 0 到 4294967295 的十進位整數。按「新遊戲」以時鐘當種子開始遊戲。`);
    return;
  }
  const journal = readJournal();
  if (journal === "bad") {
    unreadableJournal();
  } else if (journal !== null && (address.seed === undefined || address.seed === journal.seed)) {
    startGame(journal.seed, journal.sent.slice());
  } else {
    removeJournal();
    startGame(address.seed ?? clockSeed(), []);
    if (!touchScreen) input.focus();
  }
  for (const line of earlyLines) send(line);
})();
