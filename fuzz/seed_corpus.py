#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora from the captured frames: seed_corpus.py FIXTURES OUT."""
import json
import os
import sys

fixtures, out = sys.argv[1], sys.argv[2]
frames = json.load(open(os.path.join(fixtures, "all_frames.json")))
http = json.load(open(os.path.join(fixtures, "http.json")))
dirs = {name: os.path.join(out, name) for name in ("state", "message", "matchmake")}
for d in dirs.values():
    os.makedirs(d, exist_ok=True)

def put(kind, name, data):
    with open(os.path.join(dirs[kind], name), "wb") as f:
        f.write(bytes(data))

for session, items in frames.items():
    for i, e in enumerate(items):
        if "hex" not in e:
            continue
        b = [int(x, 16) for x in e["hex"].split()]
        code = e.get("code")
        if code == "ROOM_STATE":
            put("state", f"{session}_{i}_full", [0] + b[1:])
        elif code == "ROOM_STATE_PATCH":
            put("state", f"{session}_{i}_patch", [1] + b[1:])
        elif code == "JOIN_ROOM" and len(b) > 18:
            put("state", f"{session}_{i}_handshake", [2] + b[18:])
            put("message", f"{session}_{i}_join", b)
        elif code in ("ROOM_DATA", "ROOM_DATA_BYTES", "ERROR"):
            put("message", f"{session}_{i}_{code.lower()}", b)
for name, exchange in http.items():
    put("matchmake", name, exchange.get("body", "").encode())
