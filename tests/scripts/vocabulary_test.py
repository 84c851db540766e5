#!/usr/bin/env python3
"""The shared vocabulary's generator: the room server's committed TypeScript is what the protocol
files give, bad sources are refused with a reason, and a client message without a rate stops
both builds (the C++ static_assert and tsc).

Usage: vocabulary_test.py SOURCE_DIR CXX
Exits 77 (skipped) for the tsc case only, with the reason, when the room server's npm tree is
not installed; every other case runs.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)


def main():
    root, cxx = sys.argv[1], sys.argv[2]
    generator = os.path.join(root, "protocol", "generate_vocabulary.py")
    failures = []

    def expect(ok, what, detail=""):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)
            if detail:
                print("     " + detail.strip().replace("\n", "\n     "))

    # 1. The committed TypeScript is current.
    r = run([sys.executable, generator, "--check-ts", os.path.join(root, "server", "rooms", "src", "generated")])
    expect(r.returncode == 0, "server/rooms/src/generated matches the protocol files", r.stderr)

    with tempfile.TemporaryDirectory(prefix="zf-vocab-") as tmp:
        with open(os.path.join(root, "protocol", "room_protocol.json"), encoding="utf-8") as f:
            protocol = json.load(f)
        shutil.copy(os.path.join(root, "protocol", "vocabulary.json"), tmp)

        def generate(changed, *outputs):
            with open(os.path.join(tmp, "room_protocol.json"), "w", encoding="utf-8") as f:
                json.dump(changed, f)
            return run([sys.executable, generator, "--sources", tmp, *outputs])

        # 2. Sources the generated code could not hold are refused with the reason.
        bad_rate = json.loads(json.dumps(protocol))
        bad_rate["clientMessages"]["goal"]["rate"] = "sometimes"
        r = generate(bad_rate, "--cpp", os.path.join(tmp, "bad"))
        expect(r.returncode != 0 and "sometimes" in r.stderr, "a rate kind not in the rates table is refused", r.stderr)
        bad_field = json.loads(json.dumps(protocol))
        bad_field["clientMessages"]["goal"]["fields"].append({"name": "type", "type": "string"})
        r = generate(bad_field, "--cpp", os.path.join(tmp, "bad"))
        expect(r.returncode != 0 and "'type'" in r.stderr, "a field called 'type' is refused", r.stderr)

        # 3. A message without a rate: the generator writes the table without it, and neither build takes it.
        unrated = json.loads(json.dumps(protocol))
        del unrated["clientMessages"]["ballTackle"]["rate"]
        cpp_dir, ts_dir = os.path.join(tmp, "cpp"), os.path.join(tmp, "ts")
        r = generate(unrated, "--cpp", cpp_dir, "--ts", ts_dir)
        expect(r.returncode == 0, "the generator writes a table with a message left without a rate", r.stderr)
        probe = os.path.join(tmp, "probe.cpp")
        with open(probe, "w", encoding="utf-8") as f:
            f.write('#include "vocabulary/room_messages.h"\nint main() { return 0; }\n')
        r = run([cxx, "-std=c++20", "-fsyntax-only", "-I", cpp_dir, probe])
        expect(r.returncode != 0 and "has no rate" in r.stderr, "the C++ build refuses a message without a rate", r.stderr)
        # The same probe builds with the real sources.
        r = generate(protocol, "--cpp", os.path.join(tmp, "good"))
        r2 = run([cxx, "-std=c++20", "-fsyntax-only", "-I", os.path.join(tmp, "good"), probe])
        expect(r.returncode == 0 and r2.returncode == 0, "the C++ build takes the real protocol", r.stderr + r2.stderr)

        tsc = os.path.join(root, "server", "rooms", "node_modules", "typescript", "bin", "tsc")
        if not os.path.exists(tsc):
            print(f"skipped: tsc case: {tsc} is missing (scripts/setup.d/30-rooms.sh installs it)")
            return 1 if failures else SKIPPED
        r = run(["node", tsc, "--noEmit", "--strict", "--target", "ES2020", os.path.join(ts_dir, "messages.ts")])
        expect(
            r.returncode != 0 and "ballTackle" in r.stdout,
            "tsc refuses a rate table without a message",
            r.stdout + r.stderr,
        )
        good_ts = os.path.join(root, "server", "rooms", "src", "generated", "messages.ts")
        r = run(["node", tsc, "--noEmit", "--strict", "--target", "ES2020", good_ts])
        expect(r.returncode == 0, "tsc takes the committed module", r.stdout + r.stderr)

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
