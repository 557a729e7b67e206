// The save file of a game (doc/save-format.md), the same text the terminal
// and Windows write, its link, its transcript and the page's controls for
// them. page.js keeps the game; this file only reads and writes its forms.
"use strict";

const NineroomsSaves = (() => {
  const head = "ninerooms-save";
  const version = 1;
  const maxSeed = 4294967295;
  // The longest fragment a link is made with: every browser the page
  // supports opens an address of this length, and so do the usual places
  // a link is pasted to.
  const maxFragment = 60000;
  const fragmentPrefix = "#save=";
  const rule = `${"─".repeat(40)}\n`;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // The length of the UTF-8 character at `at` when it shows (U+00A0 and
  // up), else 0: as the console core escapes.
  function shownCharacterAt(bytes, at) {
    const lead = bytes[at];
    let length = 0;
    let code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) [length, code] = [2, lead & 0x1f];
    else if (lead >= 0xe0 && lead <= 0xef) [length, code] = [3, lead & 0x0f];
    else if (lead >= 0xf0 && lead <= 0xf4) [length, code] = [4, lead & 0x07];
    else return 0;
    if (at + length > bytes.length) return 0;
    for (let i = 1; i < length; i++) {
      if ((bytes[at + i] & 0xc0) !== 0x80) return 0;
      code = (code << 6) | (bytes[at + i] & 0x3f);
    }
    const overlong = (length === 3 && code < 0x800) || (length === 4 && code < 0x10000);
    if (overlong || code < 0xa0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
    return length;
  }

  function escapeBytes(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; ) {
      const c = bytes[i];
      const length = c >= 0x80 ? shownCharacterAt(bytes, i) : 0;
      if (c === 0x5c) {
        text += "\\\\";
        i++;
      } else if ((c > 0x20 && c < 0x7f) || (c === 0x20 && i + 1 < bytes.length)) {
        text += String.fromCharCode(c);
        i++;
      } else if (length > 0) {
        text += decoder.decode(bytes.subarray(i, i + length));
        i += length;
      } else {
        text += `\\x${c.toString(16).toUpperCase().padStart(2, "0")}`;
        i++;
      }
    }
    return text;
  }

  const hexValue = (b) =>
    b >= 0x30 && b <= 0x39 ? b - 0x30 : b >= 0x41 && b <= 0x46 ? b - 0x37 : b >= 0x61 && b <= 0x66 ? b - 0x57 : -1;

  // The bytes of an entry's text, or null when it is no entry's.
  function unescapeText(text) {
    const bytes = [];
    const raw = encoder.encode(text);
    for (let i = 0; i < raw.length; i++) {
      const c = raw[i];
      if (c < 0x20 || c === 0x7f) return null;
      if (c !== 0x5c) {
        bytes.push(c);
      } else if (raw[i + 1] === 0x5c) {
        bytes.push(0x5c);
        i++;
      } else if (raw[i + 1] === 0x78 && hexValue(raw[i + 2]) >= 0 && hexValue(raw[i + 3]) >= 0) {
        bytes.push(hexValue(raw[i + 2]) * 16 + hexValue(raw[i + 3]));
        i += 3;
      } else {
        return null;
      }
    }
    return new Uint8Array(bytes);
  }

  const kinds = ["line", "answer", "key", "nokey"];

  // The save file's text of a game: its seed, its entries ({kind, bytes})
  // and whether it ended at the ferry.
  function format(seed, entries, ended) {
    let text = `${head} ${version}\nseed ${seed}\n`;
    for (const { kind, bytes } of entries) {
      text += kind === "nokey" || bytes.length === 0 ? `${kind}\n` : `${kind} ${escapeBytes(bytes)}\n`;
    }
    return ended ? `${text}end\n` : text;
  }

  const decimal = (text) => (/^(0|[1-9][0-9]*)$/.test(text) && Number(text) <= maxSeed ? Number(text) : null);

  // A save file's bytes as a game, or the one Chinese line that says why
  // it is none ({problem}).
  function parse(bytes) {
    let text;
    try {
      text = new TextDecoder("utf-8", { fatal: true, ignoreBOM: false }).decode(bytes);
    } catch {
      return { problem: "這不是 ninerooms 的存檔：它不是 UTF-8 文字。" };
    }
    const complete = text.lastIndexOf("\n") + 1;
    const lines = text.slice(0, complete).split("\n");
    lines.pop();
    const cut = (line) => (line.endsWith("\r") ? line.slice(0, -1) : line);
    const first = cut(lines[0] ?? "");
    const match = /^ninerooms-save (0|[1-9][0-9]*)$/.exec(first);
    if (match === null) return { problem: "這不是 ninerooms 的存檔。" };
    if (Number(match[1]) !== version) return { problem: `這是第 ${match[1]} 版格式的存檔，這一頁只能讀第 ${version} 版。` };
    const seedLine = /^seed (.*)$/.exec(cut(lines[1] ?? ""));
    const seed = seedLine === null ? null : decimal(seedLine[1]);
    if (seed === null) return { problem: "存檔的第 2 行不是種子：檔案不完整或被改過。" };
    const entries = [];
    let ended = false;
    for (let n = 2; n < lines.length; n++) {
      const line = cut(lines[n]);
      const bad = { problem: `存檔的第 ${n + 1} 行不是存檔的項目：檔案被改過。` };
      if (ended) return bad;
      if (line === "end") {
        ended = true;
        continue;
      }
      const space = line.indexOf(" ");
      const kind = space < 0 ? line : line.slice(0, space);
      if (!kinds.includes(kind) || (kind === "nokey" && space >= 0)) return bad;
      const payload = unescapeText(space < 0 ? "" : line.slice(space + 1));
      if (payload === null) return bad;
      entries.push({ kind, bytes: payload });
    }
    return { seed, entries, ended };
  }

  function base64url(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) return null;
    try {
      const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
      return Uint8Array.from(binary, (c) => c.charCodeAt(0));
    } catch {
      return null;
    }
  }

  // The link's fragment for a save's text, or null when the game is too
  // long for an address.
  function fragmentOf(saveText) {
    const fragment = fragmentPrefix + base64url(encoder.encode(saveText));
    return fragment.length <= maxFragment ? fragment : null;
  }

  // The game an address's fragment carries: nothing when it carries none,
  // {problem} when it is cut short, edited, of another version or huge.
  function gameInFragment(hash) {
    if (!hash.startsWith(fragmentPrefix)) return null;
    if (hash.length > maxFragment) return { problem: "這個連結太長，不是這一頁做的：遊戲沒有載入。" };
    // A link is made whole: one that does not end its last entry is cut.
    const bytes = fromBase64url(hash.slice(fragmentPrefix.length));
    if (bytes === null || bytes[bytes.length - 1] !== 0x0a) return { problem: "這個連結不完整或被改過：遊戲沒有載入。" };
    const game = parse(bytes);
    return game.problem ? { problem: `這個連結載入不了：${game.problem}` } : game;
  }

  // The transcript of a game's screens: each clear a rule of its own.
  function transcriptOf(screens) {
    return screens.join(rule);
  }

  function download(name, text) {
    const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // The page's controls. `page` is page.js's side:
  //   game()            the game shown: {seed, sent, ended, screens} or null
  //   open(game, note)  plays a game of a save in this tab, or says why not
  //   say(line)         one line in the page's notice
  function attach(page) {
    const $ = (id) => document.getElementById(id);
    const fileInput = $("save-file");
    const nameOf = (game, what) => `ninerooms-${game.seed}-${what}.txt`;

    $("download-save").addEventListener("click", () => {
      const game = page.game();
      if (game) download(nameOf(game, "save"), format(game.seed, game.sent, game.ended));
    });
    $("open-save").addEventListener("click", () => fileInput.click());
    fileInput.addEventListener("change", () => {
      const file = fileInput.files[0];
      fileInput.value = "";
      if (!file) return;
      // A save is a few bytes a move: a file this big is none.
      if (file.size > 16 * 1024 * 1024) {
        page.say("這個檔案太大，不是 ninerooms 的存檔：遊戲照舊進行。");
        return;
      }
      file.arrayBuffer().then(
        (bytes) => {
          const game = parse(new Uint8Array(bytes));
          if (game.problem) page.say(`${game.problem}遊戲照舊進行。`);
          else page.open(game);
        },
        () => page.say("無法讀取這個檔案：遊戲照舊進行。"),
      );
    });
    $("download-transcript").addEventListener("click", () => {
      const game = page.game();
      if (game) download(nameOf(game, "transcript"), transcriptOf(game.screens));
    });
    // A link shown for copying is of the game as it stood: it goes, and
    // so does the line about it, when the menu closes.
    const copyIt = "瀏覽器不讓這一頁寫入剪貼簿：請複製「存檔與分享」中選取的連結。";
    const menu = $("save-menu");
    menu.addEventListener("toggle", () => {
      if (menu.open) return;
      $("share-link").hidden = true;
      page.unsay(copyIt);
    });
    $("share").addEventListener("click", () => {
      const game = page.game();
      if (!game) return;
      const fragment = fragmentOf(format(game.seed, game.sent, game.ended));
      const shown = $("share-link");
      if (fragment === null) {
        shown.hidden = true;
        page.say("這一局太長，放不進連結：請用「下載存檔」。");
        return;
      }
      const url = new URL(location.href);
      url.search = "";
      url.hash = fragment;
      const link = url.href;
      shown.value = link;
      const showIt = () => {
        shown.hidden = false;
        shown.focus();
        shown.select();
        page.say(copyIt);
      };
      if (navigator.clipboard?.writeText) {
        navigator.clipboard.writeText(link).then(() => {
          shown.hidden = true;
          page.say("這一局的連結已複製到剪貼簿。");
        }, showIt);
      } else {
        showIt();
      }
    });
    const earlier = $("earlier");
    $("show-earlier").addEventListener("click", () => {
      const game = page.game();
      const list = $("earlier-screens");
      list.textContent = "";
      const screens = game ? game.screens.slice(0, -1) : [];
      if (screens.length === 0) {
        const none = document.createElement("p");
        none.textContent = "這一局還沒有之前的畫面。";
        list.append(none);
      }
      screens.forEach((text, i) => {
        const section = document.createElement("section");
        section.setAttribute("aria-labelledby", `earlier-${i}`);
        const title = document.createElement("h3");
        title.id = `earlier-${i}`;
        title.textContent = `第 ${i + 1} 個畫面`;
        const body = document.createElement("pre");
        body.textContent = text;
        section.append(title, body);
        list.append(section);
      });
      earlier.showModal();
    });
    $("close-earlier").addEventListener("click", () => earlier.close());
  }

  return { format, parse, fragmentOf, gameInFragment, transcriptOf, attach, escapeBytes };
})();
