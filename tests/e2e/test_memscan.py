"""The memory scanner the secret-handling tests rely on: it must find a secret that is there,
in the right process, and stop finding it once the program has wiped it."""
import secrets

from conftest import TOOLS, start_wine, wait_until
import memscan


def test_finds_a_held_secret_and_not_after_it_is_wiped(tmp_path):
    flag = tmp_path / "wipe-now"
    proc = start_wine(TOOLS / "memhold.exe", "Z:" + str(flag).replace("/", "\\"))
    try:
        proc.wait_for_output("holding")
        line = next(l for l in proc.stdout.splitlines() if l.startswith("holding "))
        hexed = line.split()[1]
        secret = "".join(chr(int(hexed[i:i + 4], 16)) for i in range(0, len(hexed), 4))
        assert len(secret) == 24

        pid = memscan.find_process("memhold.exe")
        assert "wineserver" not in memscan._cmdline(pid)
        hits = memscan.scan(pid, secret)
        assert {h.encoding for h in hits} == {"utf-16-le", "utf-8"}, memscan.describe(hits)
        assert all(h.mapping.start <= h.address < h.mapping.end for h in hits)
        assert "at 0x" in str(hits[0])

        # A secret that was never there is not found: the scan does not match by accident.
        assert not memscan.scan(pid, "".join(secrets.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(24)))

        # A copy that lost its first letter is still found by its fragments.
        fragments = {h.encoding for h in memscan.scan(pid, secret, fragment=8)}
        assert "utf-16-le[1:9]" in fragments and "utf-8[16:24]" in fragments

        flag.write_text("")
        assert proc.wait_for_output("wiped")
        hits = memscan.scan(pid, secret, fragment=8)
        assert not hits, memscan.describe(hits)
    finally:
        proc.kill()
    assert wait_until(lambda: not memscan.wine_processes("memhold.exe"), timeout=10)
