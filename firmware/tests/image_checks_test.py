#!/usr/bin/env python3
"""The image checker must reject broken images, not just pass the good one: each row spoils
one rule in a copy of the real UF2 (or image) and expects check_image.py to fail."""
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

checker, good_bin, good_uf2 = sys.argv[1], Path(sys.argv[2]).read_bytes(), Path(sys.argv[3]).read_bytes()


def put(data, offset, value):
    out = bytearray(data)
    struct.pack_into("<I", out, offset, value)
    return bytes(out)


CASES = [  # (name, image, uf2)
    ("second block's address skips", good_bin, put(good_uf2, 512 + 12, 0x10000200)),
    ("block count differs in one block", good_bin, put(good_uf2, 512 + 24, len(good_uf2) // 512 + 1)),
    ("RP2040 family", good_bin, put(good_uf2, 28, 0xE48BFF56)),
    ("not-main-flash flag", good_bin, put(good_uf2, 8, 0x2001)),
    ("end magic", good_bin, put(good_uf2, 508, 0)),
    ("truncated file", good_bin, good_uf2[:-1]),
    ("payload differs from the image", good_bin, put(good_uf2, 32 + 100, 0xDEADBEEF)),
    ("stack pointer in flash", put(good_bin, 0, 0x10001000), None),
    ("reset handler without Thumb bit", put(good_bin, 4, struct.unpack_from("<I", good_bin, 4)[0] & ~1), None),
    ("IMAGE_DEF image type", put(good_bin, good_bin.find(struct.pack("<I", 0x10210142)), 0x10110142), None),
]

failures = 0
with tempfile.TemporaryDirectory() as tmp:
    for name, image, uf2 in CASES:
        if uf2 is None:  # image spoilt: rebuild a consistent UF2 so only the image rule fails
            uf2 = bytearray(good_uf2)
            for n in range(len(uf2) // 512):
                uf2[n * 512 + 32:n * 512 + 288] = image[n * 256:(n + 1) * 256].ljust(256, b"\0")
        Path(tmp, "i.bin").write_bytes(image)
        Path(tmp, "i.uf2").write_bytes(bytes(uf2))
        r = subprocess.run([sys.executable, checker, f"{tmp}/i.bin", f"{tmp}/i.uf2"], capture_output=True, text=True)
        if r.returncode == 0:
            print(f"not rejected: {name}")
            failures += 1
r = subprocess.run([sys.executable, checker, sys.argv[2], sys.argv[3]])
failures += r.returncode != 0
print("image checker:", "ok" if failures == 0 else f"{failures} failed")
sys.exit(1 if failures else 0)
