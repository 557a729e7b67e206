#!/usr/bin/env bash
# The Windows executable with its output redirected to a file, run by wine's
# cmd.exe after `chcp`: the bytes are in the console's output code page when
# that can show every text, and in Big5 otherwise; so is a usage error on
# standard error, the argument it quotes included. `script` gives wine a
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
# check CODEPAGE EXPECTED NAME [ARGUMENT]: the bytes of standard output, or
# with an argument those of standard error, redirected to a file. The
# other stream stays on the terminal: wine makes a console only for a
# program with a terminal among its streams.
check() {
  local codePage=$1 expected name=$3 argument=${4:-}
  expected=$(tr -d ' \n' <<<"$2")
  local out="$work/code-page-$codePage${argument:+-error-${#argument}}.out"
  # An empty input: the first screen, then the end of the input.
  : >"$work/empty.in"
  local command
  if [[ -z $argument ]]; then
    command=$(printf '%q cmd /c %q <%q >%q' "$wine" "chcp $codePage >nul & $gameOnWindows" "$work/empty.in" "$out")
  else
    # Wine reads the Unix arguments in the locale's codeset: one every
    # system has. The line is then in English (its Chinese form is the
    # messages tests').
    command=$(printf 'env LC_ALL=C.UTF-8 %q cmd /c %q <%q 2>%q' "$wine" \
      "chcp $codePage >nul & $gameOnWindows $argument" "$work/empty.in" "$out")
  fi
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

# A usage error quoting an argument beyond ASCII, which the program takes
# in UTF-16 from Windows: "ninerooms: unrecognized option '--", the
# argument, "'" CR LF, then the hint, in the same encoding as the game.
english="6e696e65726f6f6d733a20756e7265636f676e697a6564206f7074696f6e20272d2d"
hint="0d0a54727920276e696e65726f6f6d73202d2d68656c70272e0d0a"
check 65001 "$english e69db1e8a5bf 27 $hint" "the argument in UTF-8" '--東西'
check 950 "$english aa46a6e8 27 $hint" "the argument in Big5" '--東西'
check 936 "$english 967ccef7 27 $hint" "the argument in GBK" '--東西'
check 437 "$english aa46a6e8 27 $hint" "the argument in Big5" '--東西'
# A character without a form is a question mark; the rest still reads.
check 950 "$english aa46 3f a6e8 27 $hint" "the argument in Big5, é as ?" '--東é西'
exit $((failures != 0))
