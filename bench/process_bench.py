#!/usr/bin/env python3
"""Whole-process benchmark of ninerooms against the floor of its own I/O.

A fixed script (--lines long) is played by ninerooms under a pinned clock,
output to /dev/null, and by a floor program that reads the same input and
writes the same bytes with the same write calls and nothing else. Runs
alternate; the medians are compared. The start is timed to the first
prompt against a C++ hello-world. Both output encodings are measured.

The script, and the output it must give, come from the game's library
(ninerooms_session_bench --write-script), which plays along with the real
game state. --deterministic checks only what the machine's load cannot
move (bytes, write calls, instructions) and times nothing.
"""

import argparse
import calendar
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

MODES = [("UTF-8", "C.UTF-8", "utf-8"), ("Big5", "zh_TW.Big5", "big5")]
TARGET_RATIO = 1.3
TARGET_STARTUP = 1.2
TARGET_RSS_KIB = 1024
# The clock the benchmark pins, and so the seed the game takes from it.
PINNED_CLOCK = "2026-01-01 00:00:00"
PROMPT = "接下來該做什麼好呢？\n"
FERRY_END = "擺渡人拉拉：再見！\n請按任意鍵繼續……\n"
HELLO = b"Hello, world!\n"


def fail(message):
    print("process_bench: " + message, file=sys.stderr)
    sys.exit(1)


def mode_env(lang):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE")}
    env["LANG"] = lang
    # The pinned clock is read as local time: keep the seed the same everywhere.
    env["TZ"] = "UTC"
    return env


def pinned_clock_env(faketime):
    """What faketime -f sets for its program, to set it without the wrapper
    process, whose own start and memory would be counted with the program's."""
    shown = subprocess.run([faketime, "-f", PINNED_CLOCK, "env", "-0"], check=True,
                           stdout=subprocess.PIPE).stdout.decode()
    variables = dict(item.split("=", 1) for item in shown.split("\0") if "=" in item)
    env = {k: variables[k] for k in ("LD_PRELOAD", "FAKETIME") if k in variables}
    if env.get("FAKETIME") != PINNED_CLOCK or "LD_PRELOAD" not in env:
        fail("faketime did not set LD_PRELOAD and FAKETIME as expected: " + repr(env))
    return env


def probe(probe_path, command, env, stdin_path=None, stdout_path=None, until=None, program_env=None):
    """Wall seconds, peak RSS in KiB and CPU seconds, measured by the probe
    around one run; program_env is set for the program alone."""
    options = []
    for name, value in (program_env or {}).items():
        options += ["--setenv", f"{name}={value}"]
    if until is not None:
        options += ["--until", until]
    else:
        options += ["--stdin", stdin_path, "--stdout", stdout_path or os.devnull]
    shown = subprocess.run([probe_path] + options + ["--"] + command, env=env, check=True,
                           stdout=subprocess.PIPE).stdout.decode().split()
    seconds, rss, status, cpu = float(shown[0]), int(shown[1]), int(shown[2]), float(shown[3])
    if status != 0:
        fail(f"{command} ended with status {status}")
    return seconds, rss, cpu


def count_writes(command, env, stdin_path, strace, trace_path):
    """Write calls of the program to its standard output, counted in strace's
    trace. Only those: libfaketime's start writes its own semaphore file
    when it makes one, which is no write of the program's."""
    with open(stdin_path, "rb") as stdin:
        subprocess.run([strace, "-e", "trace=write", "-o", trace_path] + command, env=env, stdin=stdin,
                       stdout=subprocess.DEVNULL, check=True)
    with open(trace_path, encoding="utf-8", errors="replace") as trace:
        count = sum(1 for line in trace if line.startswith("write(1, "))
    os.remove(trace_path)
    return count


# What the session holds, counted on the library's output.
MIX = {
    "fights": "你向丁丁發起了攻擊！！\n",
    "won": "你掠奪了丁丁的屍體，得到了 ",
    "fled": "你成功地逃跑了！\n",
    "failed flights": "你逃跑失敗了！忙亂中掉了 ",
    "drops": "你將身上的金幣全部交出！\n",
    "killed after a drop": "丁丁對你的總財產感到不滿意",
    "pick-ups": "你撿起了 ",
    "refused pick-ups": "你想要撿起什麼？\n",
    "wrong input": "錯誤的輸入！\n",
    "revivals": "Oru大神以巫師的神力使你原地復活！\n",
    "turns": "此地的出口有(",
    "blocked by the enemy": "丁丁擋住了你的路！\n",
    "at the edge": "已到了盡頭！\n",
}


def pinned_seed():
    return calendar.timegm(time.strptime(PINNED_CLOCK, "%Y-%m-%d %H:%M:%S")) & 0xFFFFFFFF


def make_script(session_bench, workdir, lines):
    """The script, the UTF-8 output it must give and that output's write
    calls, from the library; with what the session holds."""
    subprocess.run([session_bench, f"--write-script={workdir}", f"--script-lines={lines}",
                    f"--script-seed={pinned_seed()}"], check=True)
    script = os.path.join(workdir, "script.txt")
    expected = open(os.path.join(workdir, "expected.txt"), "rb").read()
    writes = int(open(os.path.join(workdir, "expected-writes.txt"), encoding="ascii").read())
    text = expected.decode("utf-8")
    mix = {name: text.count(message) for name, message in MIX.items()}
    if not all(mix.values()):
        fail("the script does not have every kind of line: " + repr(mix))
    if not text.endswith(FERRY_END):
        fail("the expected output does not end at the ferry")
    return script, expected, writes, mix


def start_instructions(command, env, valgrind, workdir):
    """Instructions executed in user space from exec to the end of a run with
    no input: the start to the first prompt (or the greeting), then the exit.
    Counted by callgrind, so the machine's other load does not move them."""
    out = os.path.join(workdir, "callgrind.out")
    log = subprocess.run([valgrind, "--tool=callgrind", f"--callgrind-out-file={out}"] + command, env=env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         check=True).stderr.decode()
    os.remove(out)
    match = re.search(r"Collected : (\d+)", log)
    if not match:
        fail("could not read callgrind's count:\n" + log)
    return int(match.group(1))


def time_runs(args, game, floor, env, script, clock_env, codec):
    """The timed runs: the script, alternating with the floor, then the start
    to the first prompt, alternating with the hello-world."""
    mode = {}
    runs = {"ninerooms": [], "floor": []}
    for run in range(args.runs):
        # Alternate which goes first, so neither always follows the other.
        for who in ("ninerooms", "floor") if run % 2 == 0 else ("floor", "ninerooms"):
            runs[who].append(probe(args.probe, game if who == "ninerooms" else floor, env, script,
                                   program_env=clock_env))
    mode.update({
        "ninerooms_s": median(t for t, _, _ in runs["ninerooms"]),
        "floor_s": median(t for t, _, _ in runs["floor"]),
        "ninerooms_cpu_s": median(c for _, _, c in runs["ninerooms"]),
        "floor_cpu_s": median(c for _, _, c in runs["floor"]),
        "ninerooms_rss_kib": max(r for _, r, _ in runs["ninerooms"]),
        "floor_rss_kib": max(r for _, r, _ in runs["floor"]),
        "runs": runs,
    })
    mode["ratio"] = mode["ninerooms_s"] / mode["floor_s"]
    mode["cpu_ratio"] = mode["ninerooms_cpu_s"] / mode["floor_cpu_s"]

    starts = {"ninerooms": [], "hello": []}
    prompt = PROMPT.encode(codec)
    for run in range(args.startup_runs):
        for who in ("ninerooms", "hello") if run % 2 == 0 else ("hello", "ninerooms"):
            command, marker = (game, prompt) if who == "ninerooms" else ([args.hello], HELLO)
            starts[who].append(probe(args.probe, command, env, until=marker))
    mode.update({
        "startup_ms": 1000 * median(t for t, _, _ in starts["ninerooms"]),
        "hello_ms": 1000 * median(t for t, _, _ in starts["hello"]),
        "startup_cpu_ms": 1000 * median(c for _, _, c in starts["ninerooms"]),
        "hello_cpu_ms": 1000 * median(c for _, _, c in starts["hello"]),
        "startup_rss_kib": max(r for _, r, _ in starts["ninerooms"]),
        "hello_rss_kib": max(r for _, r, _ in starts["hello"]),
    })
    mode["startup_ratio"] = mode["startup_ms"] / mode["hello_ms"]
    mode["startup_cpu_ratio"] = mode["startup_cpu_ms"] / mode["hello_cpu_ms"]
    mode["starts"] = starts
    return mode


def median(values):
    return statistics.median(list(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ninerooms", required=True)
    parser.add_argument("--session-bench", required=True, help="ninerooms_session_bench, which writes the script")
    parser.add_argument("--floor", required=True)
    parser.add_argument("--hello", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--lines", type=int, default=200000)
    parser.add_argument("--runs", type=int, default=7, help="timed runs of each program per mode")
    parser.add_argument("--startup-runs", type=int, default=101)
    parser.add_argument("--no-strace", action="store_true", help="skip the write-call count (two minutes)")
    parser.add_argument("--no-callgrind", action="store_true", help="skip counting the start's instructions")
    parser.add_argument("--strict", action="store_true", help="exit 2 when a target is missed")
    parser.add_argument("--deterministic", action="store_true",
                        help="check bytes, write calls and the start's instructions only; time nothing")
    args = parser.parse_args()

    faketime = shutil.which("faketime") or fail("faketime is needed (Debian package faketime)")
    strace = None if args.no_strace else (shutil.which("strace") or fail("strace is needed, or --no-strace"))
    valgrind = None if args.no_callgrind else shutil.which("valgrind")
    if args.deterministic and not valgrind:
        fail("valgrind is needed to count instructions (Debian package valgrind)")
    clock_env = pinned_clock_env(faketime)
    os.makedirs(args.workdir, exist_ok=True)
    script, expected, expected_writes, mix = make_script(args.session_bench, args.workdir, args.lines)
    print(f"script: {args.lines} lines; " + ", ".join(f"{k} {v}" for k, v in mix.items()), flush=True)

    results = {"lines": args.lines, "mix": mix, "modes": {}}
    for name, lang, codec in MODES:
        env = mode_env(lang)
        game = [args.ninerooms]
        transcript = os.path.join(args.workdir, f"transcript-{codec}.txt")
        probe(args.probe, game, env, script, transcript, program_env=clock_env)
        data = open(transcript, "rb").read()
        try:
            text = data.decode(codec)
        except UnicodeDecodeError as error:
            fail(f"{name}: the transcript is not {codec}: {error}")
        # The UTF-8 bytes are the library's; the Big5 ones read, through
        # Python's own codec, as the same text.
        if (data if codec == "utf-8" else text.encode("utf-8")) != expected:
            fail(f"{name}: the game's output is not the library's for the same script")
        floor = [args.floor, transcript]
        floor_out = os.path.join(args.workdir, f"floor-{codec}.txt")
        probe(args.probe, floor, env, script, floor_out, program_env=clock_env)
        if open(floor_out, "rb").read() != data:
            fail(f"{name}: the floor's bytes differ from ninerooms'")
        os.remove(floor_out)
        # Every write ends a line, but for the form feed of a clear.
        writes = data.count(b"\n") + data.count(b"\f")
        if writes != expected_writes:
            fail(f"{name}: {writes} lines and form feeds, where the library made {expected_writes} writes")
        mode = {"bytes": len(data), "writes": writes}
        if strace and name == MODES[0][0]:
            # Once: the game and the floor make the same write calls.
            trace = os.path.join(args.workdir, "strace-writes.txt")
            mode["strace_writes"] = {"ninerooms": count_writes(game, env | clock_env, script, strace, trace),
                                     "floor": count_writes(floor, env | clock_env, script, strace, trace)}
            if set(mode["strace_writes"].values()) != {writes}:
                fail(f"{name}: write calls {mode['strace_writes']}, expected {writes} (lines and form feeds)")
            print(f"{name}: strace counts {writes} write calls for both, one per line and per form feed", flush=True)

        if not args.deterministic:
            mode.update(time_runs(args, game, floor, env, script, clock_env, codec))
        if valgrind:
            mode["startup_instructions"] = start_instructions(game, env, valgrind, args.workdir)
            mode["hello_instructions"] = start_instructions([args.hello], env, valgrind, args.workdir)
        results["modes"][name] = mode
        print(f"{name}: {'counted' if args.deterministic else 'measured'}", flush=True)

    missed = report_counts(results) if args.deterministic else report(results)
    with open(os.path.join(args.workdir, "results.json"), "w", encoding="utf-8") as out:
        json.dump(results, out, indent=1)
    if missed and (args.strict or args.deterministic):
        sys.exit(2)


def verdict(ok):
    return "ok" if ok else "MISSED"


def report_counts(results):
    """What does not depend on the machine's load, with the start's target
    checked on instructions in place of time."""
    missed = False
    print()
    for name, m in results["modes"].items():
        ratio = m["startup_instructions"] / m["hello_instructions"]
        ok = ratio <= TARGET_STARTUP
        missed |= not ok
        print(f"{name}: {m['bytes']} bytes in {m['writes']} writes, as the library wrote them; start to exit with "
              f"no input {m['startup_instructions']:,} instructions, {ratio:.3f} x hello-world <= {TARGET_STARTUP} "
              f"{verdict(ok)}")
    return missed


def report(results):
    missed = False
    print()
    print("wall time (median), with the median CPU time (user + system) in brackets:")
    print(f"{'mode':6} {'ninerooms s':>18} {'floor s':>16} {'ratio':>14}  {'start ms':>15} {'hello ms':>15} "
          f"{'ratio':>14}")
    for name, m in results["modes"].items():
        print(f"{name:6} {m['ninerooms_s']:8.3f} [{m['ninerooms_cpu_s']:6.3f}] {m['floor_s']:6.3f} [{m['floor_cpu_s']:6.3f}] "
              f"{m['ratio']:5.3f} [{m['cpu_ratio']:5.3f}]  {m['startup_ms']:6.3f} [{m['startup_cpu_ms']:6.3f}] "
              f"{m['hello_ms']:6.3f} [{m['hello_cpu_ms']:6.3f}] {m['startup_ratio']:5.3f} [{m['startup_cpu_ratio']:5.3f}]")
    print()
    print("peak RSS, KiB:")
    for name, m in results["modes"].items():
        print(f"{name:6} {results['lines']:,} lines: ninerooms {m['ninerooms_rss_kib']}, floor {m['floor_rss_kib']}; "
              f"first prompt: ninerooms {m['startup_rss_kib']}, hello-world {m['hello_rss_kib']}")
    if all("startup_instructions" in m for m in results["modes"].values()):
        print()
        print("instructions in user space, start to exit with no input (callgrind):")
        for name, m in results["modes"].items():
            print(f"{name:6} ninerooms {m['startup_instructions']:,}, hello-world {m['hello_instructions']:,}, "
                  f"ratio {m['startup_instructions'] / m['hello_instructions']:.3f}")
    print()
    for name, m in results["modes"].items():
        rss_over = m["startup_rss_kib"] - m["hello_rss_kib"]
        checks = [
            (f"wall ratio {m['ratio']:.3f} <= {TARGET_RATIO}", m["ratio"] <= TARGET_RATIO),
            (f"start {m['startup_ratio']:.3f} x hello <= {TARGET_STARTUP}", m["startup_ratio"] <= TARGET_STARTUP),
            (f"RSS {rss_over:+d} KiB over hello <= {TARGET_RSS_KIB}", rss_over <= TARGET_RSS_KIB),
        ]
        missed |= not all(ok for _, ok in checks)
        print(f"{name}: " + "; ".join(f"{text} {verdict(ok)}" for text, ok in checks) +
              f"; {m['bytes']} bytes in {m['writes']} writes")
    print("(other load on the machine stretches wall times, not CPU times: when the two ratios disagree, "
          "the machine was busy)")
    return missed


if __name__ == "__main__":
    main()
