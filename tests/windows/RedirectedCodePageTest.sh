#!/usr/bin/env bash
# The Windows executable with its output redirected to a file, run by wine's
# cmd.exe after `chcp`: the bytes are in the console's output code page when
# that can show every text, and in Big5 otherwise. `script` gives wine a
# terminal, so that there is a console whose code page chcp sets.
# Usage: RedirectedCodePageTest.sh WINE GAME.exe WORKDIR
set -euo pipefail
wine=$1 game=$2 work=$3
mkdir -p "$work"
# The drive wine maps to the root of the Unix file system.
gameOnWindows="Z:$(realpath "$game")"
gameOnWindows=${gameOnWindows//\//\\}

# The first screen, as known bytes, each line ended by CR LF.
gbk="df40d165cac7d6d0e967b5c4b7bfe967a1a30d0ab4cbb5d8b5c4b3f6bfdad3d02820 65a3ba967cb7bd2077a3bacef7b7bd2073a3bac4cfb7bd206ea3bab1b1b7bd20290d0a c4e3c4bfc7b0c9edc9cfd3d02030 20c3b6bdf08ec5a1a30d0a0d0abdd3cfc281edd493d7f6cab2fc4ebac3c4d8a3bf0d0a"
utf8="e98099e8a3a1e698afe4b8ade99693e79a84e688bfe99693e380820d0ae6ada4e59cb0e79a84e587bae58fa3e69c892820 65efbc9ae69db1e696b92077efbc9ae8a5bfe696b92073efbc9ae58d97e696b9206eefbc9ae58c97e696b920290d0a e4bda0e79baee5898de8baabe4b88ae69c892030 20e69e9ae98791e5b9a3e380820d0a0d0ae68ea5e4b88be4be86e8a9b2e5819ae4bb80e9babce5a5bde591a2efbc9f0d0a"
big5="b36fb8ccac4fa4a4b6a1aabaa9d0b6a1a1430d0aa6b9a661aabaa558a466a6b32820 65a147aa46a4e82077a147a6e8a4e82073a147ab6ea4e8206ea147a55fa4e820290d0a a741a5d8ab65a8ada457a6b32030 20aa54aaf7b9f4a1430d0a0d0ab1b5a455a8d3b8d3b0b5a4b0bbf2a66ea94fa1480d0a"

failures=0
check() {
  local codePage=$1 expected=${2// /} name=$3
  local out="$work/code-page-$codePage.out"
  # An empty input: the first screen, then the end of the input.
  : >"$work/empty.in"
  local command
  command=$(printf '%q cmd /c %q <%q >%q' "$wine" "chcp $codePage >nul & $gameOnWindows" "$work/empty.in" "$out")
  timeout 120 script -qec "$command" /dev/null >/dev/null </dev/null || true
  local actual
  actual=$(od -An -tx1 -v "$out" | tr -d ' \n')
  if [[ $actual == "$expected" ]]; then
    echo "code page $codePage: $name, as expected"
  else
    echo "code page $codePage: expected $name"
    echo "  expected: $expected"
    echo "  actual:   $actual"
    failures=$((failures + 1))
  fi
}

check 936 "$gbk" "GBK"
check 65001 "$utf8" "UTF-8"
check 950 "$big5" "Big5"
# A Western code page cannot show the texts: Big5.
check 437 "$big5" "Big5"
exit $((failures != 0))
