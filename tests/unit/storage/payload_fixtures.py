"""Writes the document resources of the payload test executables.

Usage: payload_fixtures.py GOLDEN_HEX OUT_DIR
The golden document is the pinned one of the cryptographic tests; the others are made
from it: the older hardware-key kind (device byte 1), a damaged one (cut to 100 bytes),
a foreign one (no magic) and an empty resource.
"""
import pathlib
import sys

golden = bytes.fromhex("".join(pathlib.Path(sys.argv[1]).read_text().split()))
out = pathlib.Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)
old_kind = bytearray(golden)
old_kind[18] = 1
payloads = {
    "golden": golden,
    "oldkind": bytes(old_kind),
    "damaged": golden[:100],
    "foreign": b"PK\x03\x04" + bytes(range(256)) * 2,
    "empty": b"",
}
for name, data in payloads.items():
    target = out / f"{name}.bin"
    if not target.exists() or target.read_bytes() != data:
        target.write_bytes(data)
