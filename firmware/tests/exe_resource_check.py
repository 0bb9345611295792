#!/usr/bin/env python3
"""The Windows program carries the firmware: resource 121 of type RT_RCDATA in the built
executable must be byte for byte the UF2 the firmware build made, and the digest compiled
into the program (firmware_digest.h) must be its SHA-256. Reads the PE resource directory
directly. Usage: exe_resource_check.py PROGRAM.exe quillcrest-pico.uf2 firmware_digest.h"""
import hashlib
import re
import struct
import sys

exe, uf2, header = (open(p, "rb").read() for p in sys.argv[1:4])

pe = struct.unpack_from("<I", exe, 0x3C)[0]
assert exe[pe:pe + 4] == b"PE\0\0", "not a PE file"
sections_count, opt_size = struct.unpack_from("<H", exe, pe + 6)[0], struct.unpack_from("<H", exe, pe + 20)[0]
opt = pe + 24
assert struct.unpack_from("<H", exe, opt)[0] == 0x20B, "not PE32+"
res_rva, res_size = struct.unpack_from("<II", exe, opt + 112 + 2 * 8)  # data directory 2
sections = [struct.unpack_from("<8x4I", exe, opt + opt_size + 40 * i) for i in range(sections_count)]


def offset(rva):  # file offset of an RVA
    for vsize, vaddr, rawsize, rawptr in sections:
        if vaddr <= rva < vaddr + max(vsize, rawsize):
            return rawptr + rva - vaddr
    raise ValueError(f"RVA 0x{rva:x} in no section")


base = offset(res_rva)


def entries(dir_off):  # (id, is_dir, target offset relative to the resource section)
    named, ids = struct.unpack_from("<HH", exe, base + dir_off + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", exe, base + dir_off + 16 + 8 * i)
        yield (None if name & 0x80000000 else name), bool(target & 0x80000000), target & 0x7FFFFFFF


def find(dir_off, wanted):
    for ident, is_dir, target in entries(dir_off):
        if ident == wanted:
            return is_dir, target
    raise SystemExit(f"resource id {wanted} not found")


_, names = find(0, 10)          # RT_RCDATA
_, langs = find(names, 121)     # IDR_FIRMWARE
_, is_dir, data_entry = next(entries(langs))
data_rva, data_size = struct.unpack_from("<II", exe, base + data_entry)
resource = exe[offset(data_rva):offset(data_rva) + data_size]

digest = bytes(int(x, 16) for x in re.search(rb"QC_FIRMWARE_IMAGE_SHA256 \{([^}]*)\}", header).group(1).split(b","))
size = int(re.search(rb"QC_FIRMWARE_IMAGE_SIZE (\d+)u", header).group(1))
errors = []
if resource != uf2:
    errors.append(f"resource 121 ({len(resource)} bytes) differs from the UF2 ({len(uf2)} bytes)")
if hashlib.sha256(resource).digest() != digest:
    errors.append("the digest compiled into the program is not the SHA-256 of resource 121")
if size != len(resource):
    errors.append("the size compiled into the program differs from resource 121")
for e in errors:
    print(e)
print("embedded firmware:", "ok" if not errors else "FAILED", f"({len(resource)} bytes, sha256 {digest.hex()})")
sys.exit(1 if errors else 0)
