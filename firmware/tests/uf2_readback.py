#!/usr/bin/env python3
"""Reads a UF2 file back into flash contents, written only from the UF2 format's published
description (512-byte blocks: magics at 0, 4 and 508; flags, target address, payload size,
block number, block count and family id in the 32-byte header), and compares them with
the flat image the build produced. Usage: uf2_readback.py FILE.uf2 IMAGE.bin"""
import struct, sys

uf2, image = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
flash, seen = {}, set()
for off in range(0, len(uf2), 512):
    start0, start1, flags, target, size, number, total, family = struct.unpack("<8I", uf2[off:off + 32])
    assert (start0, start1) == (0x0A324655, 0x9E5D5157), "bad start magic"
    assert struct.unpack("<I", uf2[off + 508:off + 512])[0] == 0x0AB16F30, "bad end magic"
    if flags & 1:  # "not main flash": a block the boot ROM skips
        continue
    assert flags & 0x2000 and family == 0xE48BFF59, "not an RP2350 Arm Secure block"
    assert total == len(uf2) // 512 and number not in seen, "block numbering"
    seen.add(number)
    for i, byte in enumerate(uf2[off + 32:off + 32 + size]):
        flash[target + i] = byte
assert seen == set(range(len(uf2) // 512)), "missing blocks"
base = min(flash)
data = bytes(flash.get(base + i, 0xFF) for i in range(max(flash) + 1 - base))
assert base == 0x10000000 and data.rstrip(b"\0") == image.rstrip(b"\0"), "contents differ"
print(f"uf2 read back: {len(seen)} blocks, {len(data)} bytes at 0x{base:08x}, equal to the image")
