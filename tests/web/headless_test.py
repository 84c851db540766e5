#!/usr/bin/env python3
"""The headless runner of the browser build under node: a seed's report is the same in two
processes and inside one process that plays several matches, every match reaches its result and
returns to the menu, and it is the desktop build's report for the same seed and options (both
builds do their float math with the game's own functions, engine/float_math.h).

    tests/web/headless_test.py WEB_BUILD [DESKTOP_ZANFARA]"""

import json
import os
import subprocess
import sys
import unittest

WEB_BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
DESKTOP = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SEEDS = (1, 2, 3)


def reports(command, *args):
    """The report lines (JSON) of one process of a headless runner."""
    out = subprocess.run([*command, "--headless", "--json", *map(str, args)], capture_output=True, text=True,
                         timeout=300, check=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def run(*args):
    """The report lines of one node process of the browser build's headless runner."""
    return reports(["node", "--no-experimental-fetch", os.path.join(WEB_BUILD, "zanfara.js")], *args)


class HeadlessUnderNode(unittest.TestCase):
    def test_a_seed_plays_the_same_match_every_time(self):
        for seed in SEEDS:
            first, second = run("--seed", seed), run("--seed", seed)
            self.assertEqual(len(first), 1)
            self.assertEqual(first, second, "seed %d differs between two runs" % seed)
            report = first[0]
            self.assertTrue(report["reached_result"] and report["returned_to_menu"], report)
            self.assertEqual(report["red_score"] + report["blue_score"], len(report["goals"]))

    def test_matches_in_one_process_are_the_single_matches(self):
        together = run("--seed", SEEDS[0], "--matches", len(SEEDS))
        alone = [run("--seed", s)[0] for s in SEEDS]
        # With --matches the one JSON object lists the matches beside the summary.
        self.assertEqual(len(together), 1)
        self.assertEqual([r["seed"] for r in together[0]["matches"]], list(SEEDS))
        self.assertEqual(together[0]["matches"], alone)

    @unittest.skipUnless(DESKTOP and os.path.exists(DESKTOP), "no desktop build to compare with")
    def test_the_desktop_build_plays_the_same_match(self):
        # Each side of the user's avatar, a shorter match and the other team size: the bots, the
        # ball's physics and the autopilot all take part.
        for args in (("--seed", 4), ("--seed", 5, "--user-side", "Red"), ("--seed", 6, "--game-time", 90),
                     ("--seed", 7, "--team-size", 3)):
            with self.subTest(args=args):
                web, desktop = run(*args), reports([DESKTOP], *args)
                self.assertEqual(len(web), 1)
                self.assertEqual(web, desktop, "the browser build's report differs from the desktop build's")


if __name__ == "__main__":
    if not WEB_BUILD or not os.path.exists(os.path.join(WEB_BUILD, "zanfara.js")):
        print("the browser build is missing (cmake --preset web && cmake --build --preset web)")
        sys.exit(77)
    unittest.main(verbosity=2)
