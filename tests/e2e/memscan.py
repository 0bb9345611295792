"""Searching the memory of a running Windows program under Wine from Linux.

The tests run as root, so /proc/<pid>/maps and /proc/<pid>/mem of a Wine process can be read.
A secret typed into the program is looked for in every readable mapping, in UTF-16LE (how
Windows keeps text) and UTF-8 (how the program hands passwords to the key derivation).

    pid = memscan.find_process("pwdtool.exe", "unlock")
    hits = memscan.scan(pid, "correct horse battery", fragment=8)
    assert not hits, memscan.describe(hits)

A binary key is looked for with scan_key, whole and by halves.
"""
import os
import re
import time
from dataclasses import dataclass
from pathlib import Path

ENCODINGS = ("utf-16-le", "utf-8")
_CHUNK = 8 << 20
_MAPS_LINE = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S{4}) ([0-9a-f]+) \S+ \d+\s*(.*)$")


@dataclass(frozen=True)
class Mapping:
    start: int
    end: int
    perms: str
    file_offset: int
    name: str  # the mapped file, [heap], [stack] or "" for anonymous memory


@dataclass(frozen=True)
class Hit:
    encoding: str
    address: int
    mapping: Mapping

    @property
    def offset(self):
        """Offset of the hit inside its mapping."""
        return self.address - self.mapping.start

    def __str__(self):
        name = self.mapping.name or "[anonymous]"
        return (f"{self.encoding} at 0x{self.address:x}: {name} "
                f"0x{self.mapping.start:x}-0x{self.mapping.end:x} {self.mapping.perms} +0x{self.offset:x}")


def _cmdline(pid):
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def _maps_a_file_named(pid, exe_name):
    """Whether the process has a file mapped whose name is exe_name (its PE image)."""
    wanted = exe_name.lower()
    try:
        with open(f"/proc/{pid}/maps") as maps:
            return any(line.rstrip().lower().endswith("/" + wanted) for line in maps)
    except OSError:
        return False


def _wine_prefix(pid):
    """The WINEPREFIX a process runs in (Wine hands it on to every process it starts)."""
    try:
        environ = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    except OSError:
        return None
    for item in environ:
        if item.startswith(b"WINEPREFIX="):
            return os.path.realpath(item[len(b"WINEPREFIX="):].decode(errors="replace"))
    return None


# Only processes of this run's prefix count: other test runs on the machine (or the other
# part of the suite, which has a prefix of its own) start programs with the same names.
OUR_PREFIX = os.path.realpath(os.environ["WINEPREFIX"]) if os.environ.get("WINEPREFIX") else None


def wine_processes(exe_name, args_contain=None):
    """Linux pids of the Wine processes of this run's prefix that run the Windows program
    exe_name (a file name such as "Quillcrest.exe"): processes that have that image mapped.
    wineserver, the wine loader and Wine's own helper programs never map it. With
    args_contain, only processes whose command line contains that text."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        pid = int(entry.name)
        if pid == os.getpid() or not _maps_a_file_named(pid, exe_name):
            continue
        if OUR_PREFIX is not None and _wine_prefix(pid) != OUR_PREFIX:
            continue
        if args_contain is not None and args_contain not in _cmdline(pid):
            continue
        found.append(pid)
    return sorted(found)


def find_process(exe_name, args_contain=None, timeout=10.0):
    """The one Wine process running exe_name (see wine_processes); waits for it to appear."""
    end = time.monotonic() + timeout
    while True:
        pids = wine_processes(exe_name, args_contain)
        if len(pids) == 1:
            return pids[0]
        if len(pids) > 1:
            raise LookupError(f"{len(pids)} processes run {exe_name}: {pids}")
        if time.monotonic() > end:
            raise LookupError(f"no process runs {exe_name}")
        time.sleep(0.1)


def mappings(pid):
    """The readable mappings of the process."""
    result = []
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            m = _MAPS_LINE.match(line.rstrip("\n"))
            if not m or m.group(3)[0] != "r" or m.group(5) == "[vsyscall]":
                continue
            result.append(Mapping(int(m.group(1), 16), int(m.group(2), 16), m.group(3), int(m.group(4), 16),
                                  m.group(5)))
    return result


def scan_bytes(pid, needles):
    """Every place where one of the byte strings in needles ({label: bytes}) occurs in the
    process's readable memory, as Hits labelled with the needle's key."""
    hits = []
    longest = max(len(n) for n in needles.values())
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for mapping in mappings(pid):
            tail = b""
            address = mapping.start
            while address < mapping.end:
                size = min(_CHUNK, mapping.end - address)
                try:
                    mem.seek(address)
                    data = mem.read(size)
                except (OSError, ValueError):
                    data = b""
                if not data:
                    break  # unreadable (a guard page, memory given back meanwhile)
                block = tail + data
                base = address - len(tail)
                for label, needle in needles.items():
                    at = block.find(needle)
                    while at != -1:
                        # A hit wholly inside the carried-over tail was found in the last block.
                        if at + len(needle) > len(tail):
                            hits.append(Hit(label, base + at, mapping))
                        at = block.find(needle, at + 1)
                tail = block[-(longest - 1):] if longest > 1 else b""
                address += len(data)
    return hits


def scan(pid, secret, encodings=ENCODINGS, fragment=None, step=1):
    """Where the text secret lies in the process's memory, in each of the encodings. With
    fragment=N, every run of N consecutive characters of the secret is looked for instead, so a
    copy that lost its first character or was cut in two is found as well; the hit's label
    then says which part matched, e.g. "utf-8[3:11]". With step=S only the runs that start at
    multiples of S (and the last run) are looked for: faster, and any copy of N + S - 1
    consecutive characters or more is still found."""
    needles = {}
    for enc in encodings:
        if fragment is None or fragment >= len(secret):
            needles[enc] = secret.encode(enc)
        else:
            starts = list(range(0, len(secret) - fragment + 1, step))
            if starts[-1] != len(secret) - fragment:
                starts.append(len(secret) - fragment)
            for i in starts:
                needles[f"{enc}[{i}:{i + fragment}]"] = secret[i:i + fragment].encode(enc)
    return scan_bytes(pid, needles)


def scan_key(pid, key):
    """Where a binary key lies in the process's memory: the whole of it and, for a key made of
    two cipher keys, each half on its own (a copy handed to one cipher). Labels: "key",
    "key[0:32]", "key[32:64]"."""
    needles = {"key": bytes(key)}
    if len(key) >= 32 and len(key) % 2 == 0:
        half = len(key) // 2
        needles[f"key[0:{half}]"] = bytes(key[:half])
        needles[f"key[{half}:{len(key)}]"] = bytes(key[half:])
    return scan_bytes(pid, needles)


def describe(hits, limit=20, pid=None, secret=None):
    """A readable list of hits for an assertion message. With pid and secret, each of the first
    hits also shows the memory around it (which block kept the copy, and how much of it)."""
    lines = []
    for i, h in enumerate(hits[:limit]):
        lines += surroundings(pid, h, secret) if pid is not None and secret is not None and i < 3 else [str(h)]
    if len(hits) > limit:
        lines.append(f"... and {len(hits) - limit} more")
    return "\n".join(lines)


def surroundings(pid, hit, secret):
    """The hit, the longest run of secret (UTF-16) near it, and 512 bytes around it in hex."""
    start = max(hit.mapping.start, hit.address - 128)
    try:
        with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
            mem.seek(start)
            data = mem.read(min(512, hit.mapping.end - start))
    except OSError:
        return [f"  {hit} (memory no longer readable)"]
    longest = ""
    for i in range(len(secret)):
        for j in range(len(secret), i + len(longest), -1):
            if secret[i:j].encode("utf-16-le") in data:
                longest = secret[i:j]
                break
    at = secret.index(longest) if longest else 0
    lines = [f"  {hit}; the longest run here is [{at}:{at + len(longest)}]"]
    for k in range(0, len(data), 32):
        row = data[k:k + 32]
        lines.append(f"    {start + k:012x} {row.hex(' ')}  {''.join(chr(b) if 32 <= b < 127 else '.' for b in row)}")
    return lines
