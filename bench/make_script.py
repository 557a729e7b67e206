#!/usr/bin/env python3
"""Writes a fixed command script for ninerooms.

The script is chosen by playing along: a small model of the game's rules and
its generator follows the session, so the commands fit what is on the screen
(fights when the enemy is there, pick-ups when coins lie on the floor,
answers at the death prompt) and the ferry is taken only on the last line.
The same seed and line count always give the same file.
"""

import argparse
import calendar
import json
import time

# The clock the benchmark pins, and so the seed the game takes from it.
PINNED_CLOCK = "2026-01-01 00:00:00"
# Seeds the script's own choices.
CHOICE_SEED = 20260101


def pinned_seed():
    return calendar.timegm(time.strptime(PINNED_CLOCK, "%Y-%m-%d %H:%M:%S")) & 0xFFFFFFFF


class Draws:
    """The game's generator: the classic C runtime's rand."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


class Chooser:
    """The script's own choices, kept apart from the game's draws."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        # 64-bit LCG (Knuth's MMIX constants); the high bits are good enough here.
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (self.state >> 33) % n

    def pick(self, weighted):
        total = sum(weight for weight, _ in weighted)
        roll = self.below(total)
        for weight, value in weighted:
            if roll < weight:
                return value
            roll -= weight
        raise AssertionError("unreachable")


NONE, COINS, ENEMY, DEAD = 0, 1, 2, 99

# Lines the command reader answers with "wrong input". None holds a y or Y,
# so none can board the ferry should it ever meet the death prompt.
WRONG_INPUT = ["E", " e", "e ", "", "look", "gets", "getcoins", "Quit", "FIGHT", "get\tcoins", "north", "ee"]
PICK_UP = ["get coins", "g coins", "get", "g", "get   coins  ", "g ", "get  "]
REFUSED_PICK_UP = ["get gold", "g x", "get Coins", "get gold coins"]
# Answers at the death prompt; each is read one non-blank byte at a time.
DEATH_ANSWERS = [(40, "n"), (15, "N"), (10, "no"), (10, "xn"), (8, "abc"), (7, ""), (5, "  n"), (5, "Nope")]


class Session:
    def __init__(self, seed, choice_seed):
        self.draws = Draws(seed)
        self.choose = Chooser(choice_seed)
        self.x = self.y = 1
        self.gold = 0
        self.event = NONE
        self.found = 0
        self.at_death_prompt = False
        self.lines = []
        self.counts = {"moves": 0, "blocked": 0, "fights": 0, "won": 0, "flights": 0, "fled": 0,
                       "drops": 0, "killed_by_drop": 0, "pick_ups": 0, "quits": 0, "revivals": 0, "refused_pick_ups": 0, "wrong": 0}

    def rand(self, n):
        return self.draws.next() % n

    def new_turn(self):
        self.event = self.rand(3)
        if self.event == COINS:
            self.found = self.rand(500) + 1

    def die(self):
        self.event = DEAD
        self.at_death_prompt = True

    def move(self, word):
        dx, dy, at_bound = {"e": (1, 0, self.x == 2), "w": (-1, 0, self.x == 0),
                            "s": (0, -1, self.y == 0), "n": (0, 1, self.y == 2)}[word]
        if self.event == ENEMY or at_bound:
            self.counts["blocked"] += 1
            return
        self.x += dx
        self.y += dy
        self.counts["moves"] += 1
        self.new_turn()

    def fight(self):
        self.counts["fights"] += 1
        scene = self.rand(6)
        loot = self.rand(500) + 1
        if scene < 3:
            self.counts["won"] += 1
            self.gold += loot
            self.event = NONE
        else:
            self.die()

    def flee(self):
        self.counts["flights"] += 1
        if self.rand(2) == 0:
            self.counts["fled"] += 1
            self.event = NONE
        else:
            self.gold -= self.gold // 10

    def drop(self):
        self.counts["drops"] += 1
        fate = self.rand(10)
        self.gold = 0
        if fate == 0:
            self.counts["killed_by_drop"] += 1
            self.die()
        else:
            self.event = NONE

    def answer(self, line):
        """The death prompt reads the line byte by byte until y/Y or n/N."""
        for c in line:
            if c in " \t\v\f\r":
                continue
            if c in "nN":
                self.counts["revivals"] += 1
                self.gold = 0
                self.event = NONE
                self.at_death_prompt = False
                return  # the rest of the line is thrown away
            assert c not in "yY", "the ferry is for the last line only"

    def command(self, line):
        if line in ("e", "w", "s", "n"):
            self.move(line)
        elif line == "fight":
            if self.event == ENEMY:
                self.fight()
        elif line == "flee":
            if self.event == ENEMY:
                self.flee()
        elif line == "drop":
            if self.event == ENEMY:
                self.drop()
        elif line == "quit":
            self.counts["quits"] += 1
            self.die()
        elif line in PICK_UP:
            if self.event == COINS:
                self.counts["pick_ups"] += 1
                self.gold += self.found
                self.found = 0
                self.event = NONE
        elif line in REFUSED_PICK_UP:
            self.counts["refused_pick_ups"] += 1
        elif line in WRONG_INPUT:
            self.counts["wrong"] += 1
        else:
            raise AssertionError("no rule for " + repr(line))

    def next_line(self):
        c = self.choose
        if self.at_death_prompt:
            return c.pick(DEATH_ANSWERS)
        direction = c.pick([(1, "e"), (1, "w"), (1, "s"), (1, "n")])
        if self.event == ENEMY:
            return c.pick([(40, "fight"), (30, "flee"), (15, "drop"), (6, direction), (4, "get coins"),
                           (3, c.pick([(1, w) for w in WRONG_INPUT])), (2, "quit")])
        if self.event == COINS:
            return c.pick([(60, c.pick([(1, w) for w in PICK_UP])), (20, direction), (8, c.pick([(1, w) for w in REFUSED_PICK_UP])),
                           (6, c.pick([(1, w) for w in WRONG_INPUT])), (4, "fight"), (2, "flee")])
        return c.pick([(80, direction), (4, "get coins"), (3, "fight"), (3, "flee"), (3, "drop"),
                       (5, c.pick([(1, w) for w in WRONG_INPUT])), (2, "quit")])

    def play(self, line_count):
        # The last two lines end the run from either state: "quit" is only
        # more wrong answers at the death prompt, then "y" boards the ferry.
        while len(self.lines) < line_count - 2:
            line = self.next_line()
            if self.at_death_prompt:
                self.answer(line)
            else:
                self.command(line)
            self.lines.append(line)
        self.lines += ["quit", "y"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lines", type=int, default=200000)
    parser.add_argument("--choice-seed", type=int, default=CHOICE_SEED)
    parser.add_argument("--out", required=True)
    parser.add_argument("--counts", help="write what the script does (fights, revivals, ...) here, as JSON")
    args = parser.parse_args()
    if args.lines < 2:
        parser.error("--lines must be at least 2")
    session = Session(pinned_seed(), args.choice_seed)
    session.play(args.lines)
    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(session.lines) + "\n")
    if args.counts:
        with open(args.counts, "w", encoding="ascii") as out:
            json.dump(session.counts, out, indent=1)


if __name__ == "__main__":
    main()
