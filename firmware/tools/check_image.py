#!/usr/bin/env python3
"""Static checks of the firmware image before it is carried by the Windows program.

check_image.py IMAGE.bin IMAGE.uf2
  The flat image: vector table (initial stack pointer inside SRAM, reset handler inside
  the image with the Thumb bit) and the IMAGE_DEF block the RP2350 boot ROM needs within
  the first 4 KiB. The UF2: the rules the Windows loader applies (every block a UF2 block
  with the RP2350 Arm Secure family, numbered in order, one block count, contiguous from
  0x10000000, below 0x103FE000) and that its payload is exactly the flat image.
Prints one line per failed rule; exit status 1 when any failed.
"""
import struct
import sys

FLASH = 0x10000000
SRAM_START, SRAM_END = 0x20000000, 0x20082000
IMAGE_DEF = [0xFFFFDED3, 0x10210142, 0x000001FF, 0x00000000, 0xAB123579]

errors = []


def check(ok, message):
    if not ok:
        errors.append(message)


def check_bin(image):
    check(len(image) >= 64, "image shorter than its vector table")
    sp, reset = struct.unpack_from("<II", image, 0)
    check(SRAM_START < sp <= SRAM_END and sp % 8 == 0, f"initial SP 0x{sp:08x} not at the top of a SRAM region")
    check(reset & 1 == 1, f"reset handler 0x{reset:08x} lacks the Thumb bit")
    check(FLASH <= (reset & ~1) < FLASH + len(image), f"reset handler 0x{reset:08x} outside the image")
    for vec in struct.unpack_from("<14I", image, 8):
        check(vec == 0 or (vec & 1 and FLASH <= (vec & ~1) < FLASH + len(image)), f"vector 0x{vec:08x} invalid")
    words = struct.unpack_from(f"<{min(len(image), 4096) // 4}I", image, 0)
    starts = [i for i, w in enumerate(words) if w == IMAGE_DEF[0]]
    check(len(starts) == 1, f"{len(starts)} block start markers in the first 4 KiB, want 1")
    if starts:
        i = starts[0]
        check(list(words[i:i + 5]) == IMAGE_DEF, f"IMAGE_DEF words {[hex(w) for w in words[i:i + 5]]}")
        check((i + 5) * 4 <= 4096, "IMAGE_DEF block crosses the first 4 KiB")


def check_uf2(uf2, image):
    check(len(uf2) % 512 == 0 and 512 <= len(uf2) <= 0x800000, f"UF2 size {len(uf2)}")
    count = len(uf2) // 512
    payload = bytearray()
    for n in range(count):
        b = uf2[n * 512:(n + 1) * 512]
        m0, m1, flags, addr, size, blockno, total, family = struct.unpack_from("<8I", b, 0)
        (m_end,) = struct.unpack_from("<I", b, 508)
        check((m0, m1, m_end) == (0x0A324655, 0x9E5D5157, 0x0AB16F30), f"block {n}: magic")
        check(flags & 0x2000 and not flags & 0x0001, f"block {n}: flags 0x{flags:x}")
        check(family == 0xE48BFF59, f"block {n}: family 0x{family:08x}")
        check(size == 256, f"block {n}: payload size {size}")
        check(blockno == n and total == count, f"block {n}: numbered {blockno} of {total}, want {n} of {count}")
        check(addr == FLASH + 256 * n and addr + 256 <= 0x103FE000, f"block {n}: address 0x{addr:08x}")
        check(b[32 + size:508] == bytes(476 - size), f"block {n}: padding not zero")
        payload += b[32:32 + 256]
    check(count >= 1, "no blocks")
    check(bytes(payload[:len(image)]) == image and not any(payload[len(image):]), "UF2 payload differs from the image")


def main():
    image = open(sys.argv[1], "rb").read()
    uf2 = open(sys.argv[2], "rb").read()
    check_bin(image)
    check_uf2(uf2, image)
    for e in errors:
        print(e)
    print("image checks:", "ok" if not errors else f"{len(errors)} failed")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
