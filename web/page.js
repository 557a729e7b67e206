// The page: the game's text as HTML in a log, an input line under it and a
// button for each command, and one game module per game, which awaits the
// page's lines and keys. Each game's journal in localStorage, in the save
// file's format (saves.js) under the game's own identity, lets a reload
// resume it in the tab that plays it; a service worker keeps the site for
// offline play.
"use strict";

(() => {
  const maxSeed = 4294967295;
  const Saves = NineroomsSaves;
  const serveCommand = "python3 -m http.server -b 127.0.0.1 -d build-web/site";

  const log = document.getElementById("log");
  const input = document.getElementById("command");
  const newGameButton = document.getElementById("new-game");
  const confirmNew = document.getElementById("confirm-new");
  const typingHint = document.getElementById("typing-hint");
  const notice = document.getElementById("notice");
  const seedLine = document.getElementById("seed");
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
  // read after its prompt. Each line is an element of its own, and a line
  // written in pieces (a prompt, then what ends it) gets an element inside
  // it for each later piece, so that a change only adds elements: a screen
  // reader then speaks the new text only. The lines are kept in blocks of
  // a hundred that the browser lays out only when in view, so a long turn
  // costs each Enter no more than a short one. While a journal is replayed
  // the pieces are kept here only, and drawn once the replay has caught up.
  const blockLines = 100;
  let pending = [];
  let openLine = null;
  let block = null;
  let linesInBlock = 0;
  let drawing = true;
  let scrollPending = false;

  // The log shows its newest line after each change, and keeps showing it
  // when it shrinks (a soft keyboard opens, the window turns) unless the
  // player has scrolled away. Blocks out of view have a guessed height
  // until they come into view, so the bottom may move once it is reached:
  // it is followed for a few frames, and the scrolls that this makes are
  // not taken for the player's.
  let atNewest = true;
  let ownScrollUntil = 0;

  function scrollToNewest(tries = 5) {
    atNewest = true;
    if (scrollPending) return;
    scrollPending = true;
    requestAnimationFrame(() => {
      scrollPending = false;
      if (!atNewest) return;
      ownScrollUntil = performance.now() + 250;
      log.scrollTop = log.scrollHeight;
      if (tries > 1) {
        requestAnimationFrame(() => {
          if (atNewest && log.scrollTop + log.clientHeight < log.scrollHeight - 2) scrollToNewest(tries - 1);
        });
      }
    });
  }

  // Chromium also sends a scroll event when the log's box changes and its
  // scrollTop does not: only a move is the player's.
  let lastScrollTop = 0;
  log.addEventListener("scroll", () => {
    const moved = log.scrollTop !== lastScrollTop;
    lastScrollTop = log.scrollTop;
    if (!moved || performance.now() < ownScrollUntil) return;
    atNewest = log.scrollTop + log.clientHeight >= log.scrollHeight - 2;
  });
  new ResizeObserver(() => {
    if (atNewest) scrollToNewest();
  }).observe(log);

  // Adds `text` to `parent` (the log, or a fragment for it) as elements.
  // An echoed line is shown but not spoken: the player has just typed it.
  function addText(parent, text, echo) {
    for (const piece of text.match(/[^\n]*\n|[^\n]+$/g) ?? []) {
      const element = document.createElement(openLine === null ? "div" : "span");
      element.textContent = piece;
      if (echo) element.setAttribute("aria-hidden", "true");
      if (openLine !== null) {
        openLine.append(element);
      } else {
        if (block === null || linesInBlock === blockLines) {
          block = document.createElement("div");
          linesInBlock = 0;
          parent.append(block);
        }
        block.append(element);
        linesInBlock++;
        openLine = element;
      }
      if (piece.endsWith("\n")) openLine = null;
    }
  }

  function show(text, echo = false) {
    if (!drawing) {
      pending.push([text, echo]);
      return;
    }
    addText(log, text, echo);
    scrollToNewest();
  }

  function clearLog() {
    pending = [];
    openLine = null;
    block = null;
    if (drawing) log.replaceChildren();
  }

  function drawLog() {
    drawing = true;
    openLine = null;
    block = null;
    const fragment = document.createDocumentFragment();
    for (const [text, echo] of pending) addText(fragment, text, echo);
    pending = [];
    log.replaceChildren(fragment);
    showResuming(false);
    scrollToNewest();
  }

  // A page that cannot play says why, in the log, and waits for nothing.
  function fail(message) {
    game = null;
    drawing = true;
    clearLog();
    show(message);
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
  // asks for both while the page is read; after a failure, the next game
  // asks again. The compile is the page's own, at once: the promise of one
  // on another thread comes only after the page has loaded.
  function loadWasm() {
    const file = "ninerooms.wasm";
    const early = window.nineroomsWasm;
    window.nineroomsWasm = undefined;
    return (early ?? nineroomsAskForWasm()).then(({ request, headers }) => {
      if (request.status === 0) throw new LoadFailure(file, headers ? "傳輸中斷" : "連不上伺服器");
      if (request.status < 200 || request.status > 299) throw new LoadFailure(file, httpReason(request.status));
      const broken = () => {
        throw new LoadFailure(file, "檔案不完整或已損壞，無法編譯");
      };
      try {
        return new WebAssembly.Module(request.response);
      } catch (error) {
        // A RangeError: this browser compiles only small modules at once
        // on the page's thread (Chromium before 115, some WebViews).
        if (error instanceof RangeError) return WebAssembly.compile(request.response).catch(broken);
        return broken();
      }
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

  // The journal: the game's save file (saves.js), its seed and every
  // read's entry in order ({kind, bytes}). These two are all that knows its
  // format.
  function encodeJournal(seed, sent) {
    return Saves.format(seed, sent, false);
  }

  // { seed, sent }, or "bad" when it cannot be read. The page's earlier
  // journal (JSON: a version, the seed, each line as its text and each key
  // as null) is read too; it did not tell a command from the ferry's
  // answer, so its lines fit either read ("text").
  function decodeJournal(text) {
    if (text.startsWith("{")) return decodeEarlierJournal(text);
    const journal = Saves.parse(encoder.encode(text));
    return journal.problem || journal.ended ? "bad" : { seed: journal.seed, sent: journal.entries };
  }

  function decodeEarlierJournal(text) {
    try {
      const journal = JSON.parse(text);
      const good =
        journal !== null &&
        journal.version === 1 &&
        Number.isInteger(journal.seed) &&
        journal.seed >= 0 &&
        journal.seed <= maxSeed &&
        Array.isArray(journal.sent) &&
        journal.sent.every((entry) => entry === null || (typeof entry === "string" && !/[\r\n]/.test(entry)));
      if (!good) return "bad";
      const sent = journal.sent.map((entry) =>
        entry === null ? { kind: "key", bytes: new Uint8Array(0) } : { kind: "text", bytes: encoder.encode(entry) },
      );
      return { seed: journal.seed, sent };
    } catch {
      return "bad";
    }
  }

  // Saves: each game's journal under its own identity in localStorage
  // ("ninerooms.game.<identity>", with the time it was saved), so that
  // each tab keeps its own game. A tab keeps the identity of the game it
  // plays in sessionStorage, which lives as long as the tab, across
  // reloads and discards; the page names the tab (window.name) when it
  // first keeps one there, so that a tab without a name, as every new one
  // is, need not open sessionStorage to learn that it has none (its first
  // use takes the page's thread some 5 ms, which a new tab's first move
  // would wait for). A tab holds its game's Web Lock while it plays
  // it: no other tab writes that save or takes it up. Browsers give Web
  // Locks to secure contexts only; elsewhere a tab takes up its own game
  // only.
  // The keys are index.html's, whose script looks for saves before the
  // first frame.
  const savePrefix = nineroomsKeys.save;
  // The one save of every tab, as the page kept it before.
  const sharedSaveKey = nineroomsKeys.earlier;
  const tabKey = nineroomsKeys.tab;
  const tabName = nineroomsKeys.tabName;
  // Unfinished games kept for new tabs to take up; the oldest go first.
  const keptGames = 8;
  const locks = navigator.locks ?? null;

  function storage(kind) {
    try {
      return kind === "session" ? window.sessionStorage : window.localStorage;
    } catch {
      return null;
    }
  }

  // The storage's work that can wait (and a new game's lock): the first
  // use of localStorage in a load takes the page's thread some 10 ms,
  // which a new game's first answer would wait for. It is done after a
  // frame that shows the game waiting for the player with nothing typed
  // ahead, and at once when the page is hidden or left: { key: work }.
  const putOff = new Map();
  let putOffPlanned = false;

  function putOffStorage(key, work) {
    putOff.set(key, work);
    planPutOff();
  }

  function planPutOff() {
    if (putOffPlanned) return;
    putOffPlanned = true;
    if (document.visibilityState === "hidden") {
      setTimeout(doPutOff, 0);
      return;
    }
    // Seen at a frame's start, the page is drawn as it is then.
    requestAnimationFrame(() => {
      const busy = watch.waiting === "nothing" || (game !== null && game.queue.length > 0);
      if (busy) {
        putOffPlanned = false;
        planPutOff();
      } else {
        setTimeout(doPutOff, 0);
      }
    });
  }

  function doPutOff() {
    putOffPlanned = false;
    doStorageWork();
  }

  // Work put off that is better done at once now that localStorage is
  // open anyway.
  function doPutOffNow(key) {
    const work = putOff.get(key);
    putOff.delete(key);
    work?.();
  }

  function doStorageWork() {
    const works = [...putOff.values()];
    putOff.clear();
    for (const work of works) work();
  }

  window.addEventListener("pagehide", doStorageWork);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") doStorageWork();
  });

  // Sixteen hex digits. An identity tells games apart and guards nothing;
  // the first use of crypto in a load took the page's thread some 2 ms,
  // which a new game's first answer would wait for.
  function newIdentity() {
    const half = () => Math.floor(Math.random() * 2 ** 32).toString(16).padStart(8, "0");
    return half() + half();
  }

  // The identity of this tab's game, kept with the tab. A tab the page did
  // not name has none, unless its history entry says that it saved a
  // game: a tab whose game an earlier build kept, or whose name the
  // browser cleared on the way to another site and back.
  function tabIdentity() {
    if (window.name === "" && history.state?.nineroomsSave !== true) return null;
    try {
      return storage("session")?.getItem(tabKey) ?? null;
    } catch {
      return null;
    }
  }

  // Written with the storage's work put off (and so at once when the tab
  // is left or reloaded); a name that another page gave the tab stays.
  function keepTabIdentity(id) {
    if (window.name === "") window.name = tabName;
    putOffStorage("tab identity", () => {
      try {
        storage("session")?.setItem(tabKey, id);
      } catch {
        // The tab then forgets its game at a reload.
      }
    });
  }

  // The lock held for this tab's game: { id, release }.
  let held = null;

  // Takes the lock of game `id` if no other tab holds it: true if taken.
  function holdGame(id) {
    if (locks === null) return Promise.resolve(true);
    return new Promise((resolve) => {
      locks
        .request(savePrefix + id, { ifAvailable: true }, (lock) => {
          if (lock === null) {
            resolve(false);
            return undefined;
          }
          return new Promise((release) => {
            held = { id, release };
            resolve(true);
          });
        })
        .catch(() => resolve(false));
    });
  }

  // A fresh identity is this tab's at once, as no other tab can know it:
  // the game does not wait for its lock, which is asked for with the
  // storage's work put off, before the game's first save is written (the
  // first lock of a load can take a tenth of a second).
  function holdNewGame(id) {
    if (locks === null) return;
    const claim = { id, release: null, given: false };
    held = claim;
    putOffStorage(`lock ${id}`, () =>
      locks
        .request(savePrefix + id, (lock) =>
          claim.given
            ? undefined
            : new Promise((release) => {
                claim.release = release;
              }),
        )
        .catch(() => {
          // Then no lock says that this game is open.
        }),
    );
  }

  // A save put off is written first, while the game is still held; a
  // lock not yet asked for is not asked for.
  function releaseGame() {
    if (held !== null) {
      putOff.delete(`lock ${held.id}`);
      doPutOffNow(`save ${held.id}`);
      held.given = true;
    }
    held?.release?.();
    held = null;
  }

  // Every save, the newest first: [{ id, saved }].
  function savedGames() {
    const store = storage("local");
    const games = [];
    try {
      for (let i = 0; i < (store?.length ?? 0); i++) {
        const key = store.key(i);
        if (!key?.startsWith(savePrefix)) continue;
        let saved = 0;
        try {
          saved = Number(JSON.parse(store.getItem(key)).saved) || 0;
        } catch {
          // Unreadable: the oldest of all.
        }
        games.push({ id: key.slice(savePrefix.length), saved });
      }
    } catch {
      // What could be read.
    }
    return games.sort((a, b) => b.saved - a.saved);
  }

  // The journal's text of a save; null when there is none, undefined when
  // it cannot be read.
  function storedJournal(id) {
    let text;
    try {
      text = storage("local")?.getItem(savePrefix + id) ?? null;
    } catch {
      return null;
    }
    if (text === null) return null;
    try {
      const { journal } = JSON.parse(text);
      return typeof journal === "string" ? journal : undefined;
    } catch {
      return undefined;
    }
  }

  // null when there is none; "bad" when it cannot be read.
  function readSave(id) {
    const journal = storedJournal(id);
    if (journal === null) return null;
    return journal === undefined ? "bad" : decodeJournal(journal);
  }

  function removeSave(id) {
    putOff.delete(`save ${id}`);
    if (id === game?.id) noteSaveInHistory(false);
    try {
      storage("local")?.removeItem(savePrefix + id);
    } catch {
      // Nothing was kept, then.
    }
  }

  // A game of a shared link is kept nowhere. The save is written with
  // the storage's work put off, as the game stands by then; the tab's
  // history entry says at once that there is one, for a reload to hide
  // the first screen.
  function saveJournal(session) {
    if (!session.persist) return;
    if (locks !== null && held?.id !== session.id) return;
    noteSaveInHistory(true);
    putOffStorage(`save ${session.id}`, () => writeJournal(session));
  }

  function writeJournal(session) {
    if (locks !== null && held?.id !== session.id) return;
    try {
      const store = storage("local");
      if (store === null) throw new Error("no storage");
      store.setItem(savePrefix + session.id, JSON.stringify({ saved: Date.now(), journal: encodeJournal(session.seed, session.sent) }));
    } catch {
      // Storage that is full or refused loses the resume, not the game;
      // a save left behind would resume an older screen.
      removeSave(session.id);
      if (!session.unsaved) {
        session.unsaved = true;
        showNotice("瀏覽器不讓這一頁存檔（儲存空間已滿或不允許使用），重新載入後無法接續這一局。遊戲照舊進行。");
      }
    }
  }

  // The save of the page before games had identities becomes a save like
  // any other, for a tab to take up.
  function adoptSharedSave() {
    const store = storage("local");
    try {
      const text = store?.getItem(sharedSaveKey) ?? null;
      if (text === null) return;
      store.removeItem(sharedSaveKey);
      store.setItem(savePrefix + newIdentity(), JSON.stringify({ saved: Date.now(), journal: text }));
    } catch {
      // Left where it was.
    }
  }

  // The game this tab plays: its own if it has one that no other tab has
  // taken (a duplicated tab shares its identity) and that the address
  // does not ask to replace with another seed's; otherwise the newest game
  // that no open tab holds (unless the address asks for a seed); otherwise
  // a new one. { id, journal }, journal null for a new game.
  async function chooseGame(seed) {
    const own = tabIdentity();
    // A tab without a game of its own that opens a ?seed= address starts
    // that seed's game without opening localStorage: the earlier one save
    // becomes a save like any other with the storage's work put off.
    if (own === null && seed !== undefined) {
      putOffStorage("earlier save", adoptSharedSave);
      return { id: await newGameIdentity(), journal: null };
    }
    adoptSharedSave();
    // Before any game is drawn, so that the log does not change size
    // under the player.
    doPutOffNow("text size");
    if (own !== null && (await holdGame(own))) {
      const journal = readSave(own);
      if (journal === null || journal === "bad" || seed === undefined || journal.seed === seed) return { id: own, journal };
      // Kept for another tab to take up.
      releaseGame();
    }
    if (seed === undefined && locks !== null) {
      for (const { id } of savedGames()) {
        if (id === own || !(await holdGame(id))) continue;
        const journal = readSave(id);
        if (journal !== null) return { id, journal };
        releaseGame();
      }
    }
    return { id: await newGameIdentity(), journal: null };
  }

  // A fresh identity, held; older unfinished games beyond the bound that
  // no tab holds are removed, once the locks have said which are held.
  async function newGameIdentity() {
    releaseGame();
    const id = newIdentity();
    holdNewGame(id);
    const prune = (open) => {
      const games = savedGames().filter((game) => game.id !== id && !open.has(savePrefix + game.id));
      for (const game of games.slice(keptGames)) removeSave(game.id);
    };
    putOffStorage("prune", () => {
      if (locks === null) {
        prune(new Set());
      } else {
        locks.query().then(
          (query) => prune(new Set(query.held.map((lock) => lock.name))),
          () => {
            // None known open: none is removed.
          },
        );
      }
    });
    return id;
  }

  // One line outside the game's text: that a save failed, or that a long
  // journal is being replayed.
  function showNotice(text) {
    if (notice.textContent !== text) notice.textContent = text;
  }

  const resumingText = "正在接續上次的遊戲……";

  function showResuming(on) {
    if (on) {
      showNotice(resumingText);
    } else if (notice.textContent === resumingText) {
      showNotice("");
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
  // screen into the log (.first-screen), so that it shows before the module
  // is ready; index.html hides it before the first frame when the load
  // starts elsewhere (a game to resume). The first new game of a load takes
  // it over: the module's own text is kept aside until that read, and when
  // it is the same the screen is left as it is, else drawn anew. Anything
  // else in the log (the message for a page without JavaScript) goes.
  let writtenIn = log.querySelector(":scope > .first-screen");
  for (const node of [...log.childNodes]) if (node !== writtenIn) node.remove();

  // Once per load: whether the written-in screen is still there to take.
  function takeFirstScreen() {
    const screen = writtenIn;
    writtenIn = null;
    if (screen === null || !screen.isConnected) return null;
    document.documentElement.classList.remove("no-first-screen");
    return screen;
  }

  // At the first read of the game that took the written-in screen: when
  // the module showed the same, the screen becomes the log's first block
  // (one element a line, as addText makes them, the prompt's line still
  // open), and the module's own text is dropped.
  function keptFirstScreen(session) {
    const screen = session.firstScreen;
    if (!screen) return false;
    session.firstScreen = null;
    const text = pending.map(([piece]) => piece).join("");
    const lines = [...screen.children];
    const same =
      screen.isConnected &&
      log.childNodes.length === 1 &&
      lines.length === screen.childNodes.length &&
      lines.length <= blockLines &&
      lines.every((line, i) => line.tagName === "DIV" && line.children.length === 0 && (i === lines.length - 1 || line.textContent.endsWith("\n"))) &&
      screen.textContent === text;
    if (!same) return false;
    pending = [];
    drawing = true;
    block = screen;
    linesInBlock = lines.length;
    const last = lines.at(-1);
    openLine = last !== undefined && !last.textContent.endsWith("\n") ? last : null;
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

  // A journal this long is replayed in slices, with a line that says so,
  // so that the page stays drawn and answers meanwhile.
  const replaySlice = 500;

  // The compiled module, fetched once for every game.
  function loadModule() {
    compiled ??= Promise.all([loadWasm(), loadScript()]).then(([module]) => module);
    return compiled;
  }

  const lineText = (bytes) => new TextDecoder().decode(bytes);

  // `replay`: the entries of a save ({kind, bytes}) the game is played
  // again from; `persist`: the game is this tab's, kept in its save.
  function startGame(id, seed, replay, note, persist = true) {
    const session = {
      id,
      seed,
      sent: [],
      replay,
      persist,
      ended: false,
      // The text of each screen, the typed lines in it: the transcript.
      screens: [""],
      // How many of its entries have been replayed.
      replayed: 0,
      // Whether the ferry has taken the player: the game is as good as over.
      ferried: false,
      unsaved: false,
      queue: [],
      // The bytes of a line that the game has not read whole yet.
      rest: null,
      pendingRead: null,
      pendingKey: null,
      history: replay.filter((entry) => entry.kind === "line" || entry.kind === "text").map((entry) => lineText(entry.bytes)),
      decoder: new TextDecoder(),
    };
    const current = () => game === session;
    game = session;
    // What was typed before the first game of a load started stays.
    if (watch.games > 0) input.value = "";
    watch.games++;
    keepTabIdentity(id);
    // A new game has no save until its first line.
    noteSaveInHistory(replay.length > 0 && persist);
    showNotice("");
    showTypingHint("");
    if (replay.length > replaySlice) showResuming(true);
    historyAt = session.history.length;
    draft = "";
    session.firstScreen = replay.length === 0 && !note ? takeFirstScreen() : null;
    drawing = replay.length === 0 && session.firstScreen === null;
    clearLog();
    if (!drawing && session.firstScreen === null) log.replaceChildren();
    if (note) show(`${note}\n`);
    seedLine.textContent = `種子 ${seed}`;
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
          session.pendingRead = { max, resolve, kind };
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
        if (!current()) return;
        const text = session.decoder.decode(bytes, { stream: true });
        session.screens[session.screens.length - 1] += text;
        show(text);
      },
      clear() {
        if (!current()) return;
        session.screens.push("");
        clearLog();
      },
      touchScreen,
    };

    loadModule()
      .then((module) => (current() ? instantiate(session, module) : null))
      .then((module) => (current() ? runMain(module, ["--seed", String(seed)]) : null))
      .then((status) => {
        if (!current()) return;
        if (session.replayed < session.replay.length) {
          // The journal's game ended before the journal did.
          doesNotFit(session);
          return;
        }
        // A save of an ended game, opened or shared, shows its end.
        if (!drawing) drawLog();
        session.ended = status === 0;
        removeSave(session.id);
        releaseGame();
        show(status === 0 ? "\n遊戲結束。按任意鍵或點一下畫面，開始新的遊戲。\n" : `\n遊戲結束（結束狀態 ${status}）。按任意鍵或點一下畫面，開始新的遊戲。\n`);
        setWaiting("end");
      })
      .catch((error) => {
        // The next game fetches the files again.
        compiled = null;
        if (current()) fail(error instanceof LoadFailure ? error.message : "無法執行遊戲：瀏覽器無法啟動它的 WebAssembly 模組。");
      });
  }

  // Entries that do not fit the game: the journal's is dropped; a shared
  // game's only says so, and leaves every saved game alone.
  function doesNotFit(session) {
    if (session.persist) unreadableJournal();
    else fail("這個連結裡的一局與遊戲對不上，沒有載入。按「新遊戲」開始新的遊戲。");
  }

  function unreadableJournal() {
    removeSave(game.id);
    startNewGame("上次的遊戲紀錄無法讀取，已開始新的遊戲。");
  }

  // A new game under a new identity, with the address's seed or the clock's.
  function startNewGame(note) {
    const seed = seedInAddress().seed ?? clockSeed();
    return newGameIdentity().then((id) => startGame(id, seed, [], note));
  }

  // The game waits: during a replay the journal answers, otherwise the
  // lines typed ahead or the player.
  function waitsFor(session, kind) {
    if (kind !== "key" && session.rest !== null) {
      // The rest of a line longer than the read.
      deliver(session);
      return;
    }
    if (session.replayed < session.replay.length) {
      if ((session.replayed + 1) % replaySlice === 0) {
        setTimeout(() => game === session && replayEntry(session, kind), 0);
      } else {
        replayEntry(session, kind);
      }
      return;
    }
    if (!drawing && !keptFirstScreen(session)) {
      drawLog();
      // Caught up: the save holds the game taken up, a save opened from
      // the device's too (or the earlier journal's, in today's format). A
      // save that already holds it is left as it is, its time included.
      if (session.replay.length > 0 && storedJournal(session.id) !== encodeJournal(session.seed, session.sent)) saveJournal(session);
    }
    setWaiting(kind);
    if (kind !== "key") deliver(session);
  }

  function replayEntry(session, kind) {
    const entry = session.replay[session.replayed++];
    const isKey = entry.kind === "key" || entry.kind === "nokey";
    const fits = kind === "key" ? isKey : entry.kind === kind || entry.kind === "text";
    if (!fits) {
      doesNotFit(session);
      return;
    }
    if (isKey) {
      releaseKey(session, entry);
    } else {
      session.queue.unshift(entry);
      deliver(session);
    }
  }

  function deliver(session) {
    const read = session.pendingRead;
    if (read === null) return;
    if (session.rest === null) {
      if (session.queue.length === 0) return;
      // A line typed here, or a save's entry: its bytes as they were read,
      // and CR LF after them, so that a CR at their end stays theirs.
      const line = session.queue.shift();
      const saved = typeof line !== "string";
      const bytes = saved ? line.bytes : encoder.encode(line);
      const text = saved ? lineText(bytes) : line;
      session.screens[session.screens.length - 1] += `${text}\n`;
      show(`${text}\n`, true);
      session.sent.push({ kind: read.kind, bytes });
      // The ferry's answer is its first character that is not blank.
      if (read.kind === "answer" && /^[ \t\v\f]*[yY]/.test(text)) session.ferried = true;
      if (drawing) saveJournal(session);
      session.rest = saved ? Uint8Array.from([...bytes, 13, 10]) : encoder.encode(`${line}\n`);
    }
    const bytes = session.rest;
    session.rest = bytes.length > read.max ? bytes.subarray(read.max) : null;
    session.pendingRead = null;
    setWaiting("nothing");
    read.resolve(bytes.subarray(0, read.max));
  }

  function releaseKey(session, saved = { kind: "key", bytes: new Uint8Array(0) }) {
    const resolve = session.pendingKey;
    if (resolve === null) return;
    session.pendingKey = null;
    session.sent.push(saved);
    if (drawing) saveJournal(session);
    setWaiting("nothing");
    resolve(true);
  }

  // Whether a save's entries play through the game, each of the kind its
  // read takes: a module of its own answers the reads from them, unseen,
  // while the game shown goes on.
  function playsThrough(seed, entries) {
    return loadModule().then(
      (module) =>
        new Promise((resolve, reject) => {
          const queue = entries.slice();
          let rest = null;
          const none = new Uint8Array(0);
          const take = (fits) => {
            resolve(fits);
            queue.length = 0;
          };
          const terminal = {
            read(max, kind) {
              if (rest === null) {
                const entry = queue.shift();
                if (entry === undefined || entry.kind !== kind) {
                  take(entry === undefined);
                  return Promise.resolve(none);
                }
                rest = Uint8Array.from([...entry.bytes, 13, 10]);
              }
              const bytes = rest.subarray(0, max);
              rest = rest.length > max ? rest.subarray(max) : null;
              return Promise.resolve(bytes);
            },
            waitForKey() {
              const entry = queue.shift();
              if (entry === undefined || (entry.kind !== "key" && entry.kind !== "nokey")) {
                take(entry === undefined);
                return Promise.resolve(false);
              }
              return Promise.resolve(true);
            },
            write() {},
            clear() {},
          };
          instantiate({ terminal }, module)
            .then((instance) => runMain(instance, ["--seed", String(seed)]))
            .then(() => take(queue.length === 0), reject);
        }),
    );
  }

  // One fresh instance of the compiled module for each game, so every game
  // starts from the program's initial state.
  function instantiate(session, compiledModule) {
    const print = (text) => session.terminal.write(encoder.encode(`${text}\n`));
    return new Promise((resolve, reject) => {
      createNinerooms({
        terminal: session.terminal,
        instantiateWasm(imports, receive) {
          // At once, not in a task of its own behind the page's others;
          // the usual way where the browser allows that only for small
          // modules (a RangeError, as in loadWasm).
          let instance;
          try {
            instance = new WebAssembly.Instance(compiledModule, imports);
          } catch (error) {
            if (error instanceof RangeError) {
              WebAssembly.instantiate(compiledModule, imports)
                .then((later) => receive(later))
                .catch(reject);
            } else {
              reject(error);
            }
            return {};
          }
          try {
            receive(instance);
            return instance.exports;
          } catch (error) {
            reject(error);
            return {};
          }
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
    if (game === null) {
      earlyLines?.push(line);
      return;
    }
    showTypingHint(line);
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

  // A new game in this tab. The game it replaces was given up: its save
  // goes; no other game's save is touched.
  function newGame() {
    const address = seedInAddress();
    dropSharedLink();
    if (address.bad !== undefined) {
      // The address's bad seed is dropped: a reload resumes this game.
      const url = new URL(location.href);
      url.searchParams.delete("seed");
      history.replaceState(null, "", url);
    }
    if (game !== null) removeSave(game.id);
    // Lines sent from now on are not the abandoned game's.
    game = null;
    setWaiting("nothing");
    startNewGame();
    if (!touchScreen) input.focus();
  }

  // A shared game's link is done with once another game starts: a reload
  // then resumes that game.
  function dropSharedLink() {
    if (location.hash !== "") history.replaceState(history.state, "", location.pathname + location.search);
  }

  // 「新遊戲」 asks first while a game is under way: after the player's
  // first line, and until the ferry has taken them.
  function askNewGame() {
    const underWay = game !== null && game.sent.length > 0 && !game.ferried && watch.waiting !== "end";
    if (!underWay) {
      newGame();
      return;
    }
    confirmNew.returnValue = "";
    confirmNew.showModal();
  }

  confirmNew.addEventListener("close", () => {
    if (confirmNew.returnValue === "new") {
      newGame();
    } else if (!touchScreen) {
      input.focus();
    }
  });

  // A short hint, outside the log, for lines that look typed for the
  // buttons' Chinese words or with a Chinese keyboard: Zhuyin, full-width
  // letters. The game gets the line as it was typed all the same.
  const buttonWords = new Set(["北", "南", "東", "西", "撿", "撿金幣", "戰鬥", "逃走", "交出", "交出金幣", "放棄"]);

  function needsTypingHint(line) {
    return /[\u3105-\u3129\u02d9\u02ca\u02c7\u02cb\uff21-\uff3a\uff41-\uff5a]/.test(line) || buttonWords.has(line.trim());
  }

  function showTypingHint(line) {
    const text = needsTypingHint(line)
      ? "提示：指令要用小寫英文字母輸入，方向是 n、s、e、w（北、南、東、西），動作是 get coins、fight、flee、drop、quit。"
      : "";
    if (typingHint.textContent !== text) typingHint.textContent = text;
  }

  // The log's text size, 字小 and 字大, kept for the next visit.
  const textSizes = nineroomsTextSizes;
  const textSizeKey = nineroomsKeys.textSize;
  const smallerButton = document.getElementById("smaller");
  const largerButton = document.getElementById("larger");

  function setTextSize(size, keep) {
    // The style's own size is 1rem: at the start it is left alone.
    if (keep || size !== 1) document.documentElement.style.setProperty("--log-size", `${size}rem`);
    smallerButton.disabled = size <= textSizes[0];
    largerButton.disabled = size >= textSizes.at(-1);
    if (keep) {
      try {
        storage("local")?.setItem(textSizeKey, String(size));
      } catch {
        // Kept for this visit only.
      }
    }
    scrollToNewest();
  }

  function stepTextSize(step) {
    const now = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--log-size")) || 1;
    const at = textSizes.findIndex((size) => size >= now);
    const next = textSizes[Math.min(Math.max((at < 0 ? textSizes.length - 1 : at) + step, 0), textSizes.length - 1)];
    setTextSize(next, true);
    // A button that reached its end gives the focus to the other one.
    if (document.activeElement?.disabled) (step > 0 ? smallerButton : largerButton).focus();
  }

  smallerButton.addEventListener("click", () => stepTextSize(-1));
  largerButton.addEventListener("click", () => stepTextSize(1));
  // The size kept is read with the storage's work put off, or at once
  // where localStorage is opened before a game is drawn (chooseGame).
  function keptTextSize() {
    let kept = null;
    try {
      kept = Number(storage("local")?.getItem(textSizeKey));
    } catch {
      // The default size.
    }
    if (textSizes.includes(kept) && kept !== 1) setTextSize(kept, false);
  }
  putOffStorage("text size", keptTextSize);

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
  // Space press a button (or open the saves' menu), Escape closes that
  // menu; at a pause any other key releases it, and otherwise typing
  // anywhere goes to the input line. An open dialog has the keys to itself.
  const saveMenu = document.getElementById("save-menu");
  document.addEventListener(
    "keydown",
    (event) => {
      if (document.querySelector("dialog[open]") !== null) return;
      if (event.key === "Tab" || event.ctrlKey || event.metaKey || event.altKey || modifierKeys.has(event.key)) return;
      if (event.key === "Escape" && saveMenu.open) {
        event.preventDefault();
        closeSaveMenu();
        return;
      }
      const onButton = event.target instanceof Element && event.target.closest("button, summary") !== null && (event.key === "Enter" || event.key === " ");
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

  // The saves' menu closes on Escape and on a click or tap outside it
  // (not in a dialog it opened); a tap on the log that closes it does no
  // more.
  function closeSaveMenu() {
    const inside = saveMenu.contains(document.activeElement);
    saveMenu.open = false;
    if (inside) saveMenu.querySelector("summary").focus();
  }
  document.addEventListener(
    "click",
    (event) => {
      if (!saveMenu.open || saveMenu.contains(event.target) || event.target.closest?.("dialog")) return;
      closeSaveMenu();
      if (log.contains(event.target)) event.stopPropagation();
    },
    true,
  );
  log.addEventListener("click", pressKey);
  continueButton.addEventListener("click", pressKey);
  for (const button of gameButtons) {
    if (button.dataset.send !== undefined) {
      button.addEventListener("click", () => {
        if (!button.disabled) send(button.dataset.send);
      });
    }
  }
  newGameButton.addEventListener("click", askNewGame);

  // On a phone the soft keyboard shrinks the visible part of the page: the
  // screen follows it, so the input line stays above the keyboard. Held
  // upright, the page then scrolls (the buttons below the log): the log's
  // newest line and the input are shown together, the input at the
  // visible foot, whatever the browser scrolled to for it.
  const showPlay = () => {
    if (document.activeElement === input) input.scrollIntoView({ block: "end" });
  };
  input.addEventListener("focus", () => requestAnimationFrame(showPlay));
  const viewport = window.visualViewport;
  if (viewport) {
    const follow = () => {
      if (Math.abs(viewport.scale - 1) > 0.01) return;
      document.documentElement.style.setProperty("--visible-height", `${viewport.height}px`);
      requestAnimationFrame(showPlay);
    };
    viewport.addEventListener("resize", follow);
    // At the start the page's own 100dvh is the visible height already,
    // where the browser knows the unit: setting it would lay the page out
    // once more before the first move.
    if (!CSS.supports("height", "100dvh")) follow();
  }

  // A save opened from the device, once it is known to fit the game: a
  // new game of this tab, under a new identity. The game it leaves stays
  // saved for a tab to take up; otherwise the game shown goes on.
  function openSave(saved) {
    playsThrough(saved.seed, saved.entries).then(
      (fits) => {
        if (!fits) {
          showNotice("這個存檔與遊戲對不上，沒有載入：遊戲照舊進行。");
          return;
        }
        // Nor does the address's seed ask for another game at a reload.
        const url = new URL(location.href);
        url.searchParams.delete("seed");
        url.hash = "";
        history.replaceState(history.state, "", url);
        game = null;
        setWaiting("nothing");
        newGameIdentity().then((id) => startGame(id, saved.seed, saved.entries.slice()));
      },
      () => showNotice("無法執行遊戲，存檔沒有載入：遊戲照舊進行。"),
    );
  }

  Saves.attach({
    game: () => game,
    open: openSave,
    say: showNotice,
    unsay: (text) => notice.textContent === text && showNotice(""),
  });

  // Lines sent before the first game has started wait for it.
  let earlyLines = takeEarlyLines();
  for (const button of gameButtons) button.disabled = true;
  if (location.protocol === "file:") {
    fail(`這一頁要經由 HTTP 開啟，不能直接開啟檔案。請在專案目錄執行\n\n    ${serveCommand}\n\n再開啟 http://127.0.0.1:8000/`);
    return;
  }
  registerServiceWorker();
  if (!touchScreen) input.focus();

  const playEarlyLines = () => {
    const lines = earlyLines;
    earlyLines = null;
    for (const line of lines) send(line);
  };

  // A shared game plays in this tab under a new identity, kept nowhere; a
  // bad link only says so.
  const shared = Saves.gameInFragment(location.hash);
  if (shared !== null && shared.problem === undefined) {
    loadModule().catch(() => {});
    newGameIdentity()
      .then((id) => startGame(id, shared.seed, shared.entries, null, false))
      .then(playEarlyLines);
    return;
  }
  const linkProblem = shared?.problem;

  const address = seedInAddress();
  if (address.bad !== undefined) {
    const shown = address.bad.replace(/[\u0000-\u001f\u007f-\u009f]/g, "\ufffd");
    fail(`網址中的種子「${shown.length > 40 ? `${shown.slice(0, 40)}…` : shown}」不能用：?seed= 要是 0 到 4294967295 的十進位整數。按「新遊戲」以目前的時間當種子開始遊戲。`);
    return;
  }
  // The module is fetched while the tab finds its game, which may wait for
  // another tab to let go of it.
  loadModule().catch(() => {});
  chooseGame(address.seed)
    .then(({ id, journal }) => {
      if (journal === "bad") {
        removeSave(id);
        return startNewGame("上次的遊戲紀錄無法讀取，已開始新的遊戲。");
      }
      if (journal !== null) {
        startGame(id, journal.seed, journal.sent.slice());
      } else {
        startGame(id, address.seed ?? clockSeed(), []);
      }
      return undefined;
    })
    .then(() => {
      if (linkProblem) showNotice(linkProblem);
      playEarlyLines();
    });
})();
