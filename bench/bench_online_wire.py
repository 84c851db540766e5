#!/usr/bin/env python3
"""Bytes per client of a real headless online match, read off each game's room connection.

Starts the room server of this tree on a free loopback port with a short match, one headless
game that creates a room (4v4 by default) and the others that join it, lets them play the match
to its result, and prints what each client's room connection carried from the kick-off to the
result: bytes per second up and down (whole WebSocket frames), and both directions split by
message type and state patches.

    bench/bench_online_wire.py [--clients 8] [--match-seconds 30] [--json]
    bench/bench_online_wire.py --clients 2 --team-mode 5v5 --bots   # two friends and 8 bots

With --bots the room fills its empty seats with bots, which the creator's game plays; the
figures then add where the other games showed the bots against where the creator's game had
them the interpolation's 0.1 s earlier (the games' bot tracks, on the machine's steady clock).

Needs a built game (build/release/zanfara) and a built room server (server/rooms/dist/main.js).
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEAM_MODES = {2: "2v2", 4: "2v2", 6: "3v3", 8: "4v4"}
SHOWN_BEHIND = 0.1


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_accepts(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


def last_json(path):
    found = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("{"):
                try:
                    found = json.loads(line)
                except json.JSONDecodeError:
                    pass
    return found


def invite_code(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Invite code: "):
                return line[len("Invite code: "):].strip()
    return ""


def per_second(line, seconds):
    return line["bytes"] / seconds if seconds > 0 else 0.0


def place_at(track, t):
    """The place on a track of [t, x, z, played] samples at time t, linear between samples."""
    for a, b in zip(track, track[1:]):
        if a[0] <= t <= b[0]:
            f = (t - a[0]) / (b[0] - a[0]) if b[0] > a[0] else 0.0
            return a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f
    return None


def bot_errors(shown, played):
    """Distances between where `shown` showed each bot and where `played` played it 0.1 s before."""
    out = []
    for bot, samples in shown["bots"]["tracks"].items():
        truth = [s for s in played["bots"]["tracks"].get(bot, []) if s[3] > 0.5]
        for s in samples:
            if s[3] > 0.5:
                continue
            at = place_at(truth, s[0] - SHOWN_BEHIND)
            if at:
                out.append(((s[1] - at[0]) ** 2 + (s[2] - at[1]) ** 2) ** 0.5)
    return sorted(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--clients", type=int, default=8, choices=sorted(TEAM_MODES), help="games in the room")
    parser.add_argument("--match-seconds", type=int, default=30, help="the room server's match length")
    parser.add_argument("--team-mode", choices=["2v2", "3v3", "4v4", "5v5"], help="the room's team mode")
    parser.add_argument("--bots", action="store_true", help="fill the room's empty seats with bots")
    parser.add_argument("--game", default=os.path.join(ROOT, "build/release/zanfara"))
    parser.add_argument("--server", default=os.path.join(ROOT, "server/rooms/dist/main.js"))
    parser.add_argument("--json", action="store_true", help="print every client's traffic as JSON too")
    args = parser.parse_args()
    for need in (args.game, args.server):
        if not os.path.exists(need):
            sys.exit(f"bench_online_wire: {need} is missing; build it first")

    work = tempfile.mkdtemp(prefix="zf-online-wire-")
    children = []

    def spawn(name, argv, env=None):
        out = open(os.path.join(work, name + ".out"), "w")
        err = open(os.path.join(work, name + ".err"), "w")
        p = subprocess.Popen(argv, stdout=out, stderr=err, env=env)
        children.append(p)
        return p, out.name, err.name

    port = free_port()
    # Every game connects from 127.0.0.1: the per-address matchmaking and seat limits are lifted,
    # as the room server's own tests lift them, or the seventh joiner is refused its seat.
    env = dict(os.environ, ZANFARA_ROOMS_PORT=str(port), ZANFARA_ROOMS_MATCH_SECONDS=str(args.match_seconds),
               ZANFARA_ROOMS_MATCHMAKING_PER_SECOND="10000", ZANFARA_ROOMS_MATCHMAKING_BURST="10000",
               ZANFARA_ROOMS_SEATS_PER_ADDRESS="10000")
    try:
        server, _, server_err = spawn("rooms", ["node", args.server], env)
        deadline = time.time() + 15
        while not port_accepts(port):
            if time.time() > deadline or server.poll() is not None:
                sys.exit("bench_online_wire: the room server did not start: " + open(server_err).read())
            time.sleep(0.1)
        endpoint = f"ws://127.0.0.1:{port}"
        per_side = args.clients // 2
        common = [args.game, "--headless", "--json", "--online"]
        mode = args.team_mode or TEAM_MODES[args.clients]
        creator, creator_out, _ = spawn("client0", common + [
            "create", "--team", "Red", "--team-mode", mode, "--players-per-side",
            str(per_side), "--room-size", str(args.clients), "--bots", "on" if args.bots else "off",
            "--room-server", endpoint])
        code = ""
        deadline = time.time() + 30
        while not code:
            if time.time() > deadline or creator.poll() is not None:
                sys.exit("bench_online_wire: the creator printed no invite code")
            time.sleep(0.1)
            code = invite_code(creator_out)
        games = [(creator, creator_out)]
        for k in range(1, args.clients):
            team = "Blue" if k % 2 else "Red"
            p, out, _ = spawn(f"client{k}", common + ["join", code, "--team", team, "--room-server", endpoint])
            games.append((p, out))
        budget = time.time() + args.match_seconds + 150
        for p, _ in games:
            p.wait(timeout=max(1, budget - time.time()))
        reports = [last_json(out) for _, out in games]
    finally:
        for p in reversed(children):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()

    failed = [k for k, r in enumerate(reports) if not r or not r.get("reached_result")]
    if failed:
        print(f"bench_online_wire: clients {failed} did not reach the result; logs in {work}", file=sys.stderr)
        sys.exit(1)

    bots = len(reports[0].get("bots", {}).get("tracks", {}))
    print(f"{args.clients} headless games, {mode}{f' with {bots} bots' if bots else ''}, {args.match_seconds} s "
          "match on the room server of this tree (loopback)")
    print(f"{'client':<8}{'session':<12}{'seconds':>8}{'up B/s':>10}{'down B/s':>10}  up by type (B/s)")
    ups, downs = [], []
    down_kinds = {}
    for k, r in enumerate(reports):
        t = r["traffic"]
        s = t["seconds"]
        ups.append(t["up_bytes_per_second"])
        downs.append(t["down_bytes_per_second"])
        for kind, line in t["received_by_type"].items():
            down_kinds.setdefault(kind, []).append(per_second(line, s))
        by_type = ", ".join(f"{kind} {per_second(line, s):.0f}" for kind, line in
                            sorted(t["sent_by_type"].items(), key=lambda kv: -kv[1]["bytes"]) if line["bytes"] > 0)
        print(f"{k:<8}{r['session_id']:<12}{s:>8.1f}{t['up_bytes_per_second']:>10.0f}"
              f"{t['down_bytes_per_second']:>10.0f}  {by_type}")
    n = len(reports)
    print(f"mean up {sum(ups) / n:.0f} B/s (min {min(ups):.0f}, max {max(ups):.0f}); "
          f"mean down {sum(downs) / n:.0f} B/s (min {min(downs):.0f}, max {max(downs):.0f})")
    print("down by type, mean B/s per client: " + ", ".join(
        f"{kind} {sum(v) / n:.0f}" for kind, v in sorted(down_kinds.items(), key=lambda kv: -sum(kv[1]))))
    if bots:
        errors = []
        for r in reports[1:]:
            errors += bot_errors(r, reports[0])
        errors.sort()
        if errors:
            mean = sum(errors) / len(errors)
            q = lambda f: errors[int(f * (len(errors) - 1))]
            print(f"bot position error on the other games against the creator's 0.1 s earlier: mean {mean:.2f}, "
                  f"p50 {q(0.5):.2f}, p99 {q(0.99):.2f}, max {errors[-1]:.2f} units over {len(errors)} samples")
    if args.json:
        print(json.dumps([{"session_id": r["session_id"], "traffic": r["traffic"]} for r in reports]))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
