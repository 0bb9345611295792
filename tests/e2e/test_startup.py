"""Start-up, run modes and the clean-up mode of the real executable."""
import json
import re
import subprocess
import time

import pytest

from conftest import EXE, TOOLS, exit_code, run_wine, start_wine, wait_until

# DLLs every 64-bit Windows 10/11 has in System32.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleacc.dll",
    "oleaut32.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "wtsapi32.dll", "cfgmgr32.dll", "ws2_32.dll", "uiautomationcore.dll",
    "propsys.dll", "ntdll.dll",
}


def test_imports_only_dlls_that_ship_with_windows():
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(EXE)], capture_output=True,
                          text=True, check=True).stdout
    imported = {m.lower() for m in re.findall(r"DLL Name: (\S+)", dump)}
    assert imported, "no import table found"
    assert imported <= SYSTEM_DLLS, f"non-system DLLs imported: {sorted(imported - SYSTEM_DLLS)}"
    assert "file format pei-x86-64" in dump
    # Address-space randomisation and no-execute data are on.
    for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
        assert flag in dump, f"{flag} missing"


class TestCleanup:
    def test_without_backup_ends_at_once(self, doc_folder):
        started = time.monotonic()
        assert exit_code(run_wine(doc_folder / "doc.exe", "--cleanup", timeout=30)) == 0
        assert time.monotonic() - started < 10

    def test_deletes_the_backup(self, doc_folder):
        backup = doc_folder / "doc.exe.bak"
        backup.write_bytes(b"previous executable")
        assert exit_code(run_wine(doc_folder / "doc.exe", "--cleanup", timeout=30)) == 0
        assert not backup.exists()

    def test_other_spellings_do_not_clean_up(self, doc_folder):
        backup = doc_folder / "doc.exe.bak"
        backup.write_bytes(b"previous executable")
        for args in (["--CLEANUP"], ["--cleanup", "x"]):
            # Any other command line is a conversion: it first asks, and "Don't convert" ends it.
            proc = start_wine(doc_folder / "doc.exe", *args)
            try:
                assert wait_until(lambda: run_wine(TOOLS / "msgprobe.exe", "list", timeout=30).stdout.strip(), 60)
                run_wine(TOOLS / "msgprobe.exe", "press", 7, timeout=30)
                assert exit_code(proc.wait(timeout=30)) == 0
            finally:
                proc.kill()
            assert backup.exists(), f"{args} deleted the backup"

    def test_waits_until_the_backup_is_released(self, doc_folder):
        backup = doc_folder / "doc.exe.bak"
        backup.write_bytes(b"previous executable")
        holder = start_wine(TOOLS / "holdfile.exe", doc_folder / "doc.exe.bak", 2)
        assert holder.wait_for_output("held")
        cleaner = start_wine(doc_folder / "doc.exe", "--cleanup")
        holder.wait(timeout=30)
        released = time.monotonic()
        assert exit_code(cleaner.wait(timeout=40)) == 0
        ended = time.monotonic()
        assert not backup.exists()
        # The clean-up retries every 250 ms; the rest is Wine's process start and exit.
        assert ended - released < 2.0, f"took {ended - released:.2f} s after the release"

    def test_gives_up_after_thirty_seconds(self, doc_folder):
        backup = doc_folder / "doc.exe.bak"
        # What Wine's process start and exit cost right now (no backup: the clean-up ends at
        # once), so that a busy machine does not pass for a late give-up.
        started = time.monotonic()
        assert exit_code(run_wine(doc_folder / "doc.exe", "--cleanup", timeout=60)) == 0
        overhead = time.monotonic() - started
        backup.write_bytes(b"previous executable")
        holder = start_wine(TOOLS / "holdfile.exe", backup, 60)
        try:
            assert holder.wait_for_output("held")
            started = time.monotonic()
            code = exit_code(run_wine(doc_folder / "doc.exe", "--cleanup", timeout=90))
            took = time.monotonic() - started
            assert code == 1
            assert 29 <= took < 33 + 2 * overhead, f"gave up after {took:.1f} s (a start takes {overhead:.1f} s)"
            assert backup.exists()
        finally:
            holder.kill()


def probe_process(image_name, ready=lambda probe: True):
    """Runs procprobe against the first process with that image name until `ready` holds.

    A process shows up before its first instruction runs, so a probe can see it unhardened.
    """
    found = {}

    def probed():
        result = run_wine(TOOLS / "procprobe.exe", image_name, timeout=30)
        if result.returncode == 0:
            found.clear()
            found.update(json.loads(result.stdout))
        return found and ready(found)

    wait_until(probed, timeout=15, interval=0.3)
    assert found, f"{image_name} was not found running"
    return found


MEMORY_RIGHTS = ("vm_read", "vm_write", "create_thread", "dup_handle")
HARMLESS_RIGHTS = ("synchronize", "terminate", "query_limited")
ERROR_ACCESS_DENIED = 5


def test_hardened_process_refuses_memory_access_to_other_programs(doc_folder):
    """Another program of the same user may wait on, query and end the process, never touch its memory.

    Wine runs every program with an enabled Administrators group, which the process DACL
    rightly grants everything; the probe therefore also asks as a standard Windows user
    does, with Administrators deny-only. The unhardened holdfile helper is the control.
    """
    backup = doc_folder / "doc.exe.bak"
    backup.write_bytes(b"previous executable")
    holder = start_wine(TOOLS / "holdfile.exe", backup, 20)
    assert holder.wait_for_output("held")
    target = start_wine(doc_folder / "doc.exe", "--cleanup")  # alive while the backup is held
    try:
        hardened = probe_process("doc.exe", ready=lambda p: "0x121401" in p["dacl"])
        control = probe_process("holdfile.exe")
    finally:
        holder.kill()
        target.kill()

    assert re.fullmatch(r"D:\(A;;GA;;;SY\)\(A;;GA;;;BA\)\(A;;0x121401;;;S-1-5-[0-9-]+\)\(A;;RC;;;OW\)",
                        hardened["dacl"]), hardened["dacl"]
    user = hardened["standard_user"]
    for right in MEMORY_RIGHTS:
        assert user[right] == ERROR_ACCESS_DENIED, f"{right}: {user}"
    for right in HARMLESS_RIGHTS:
        assert user[right] == 0, f"{right}: {user}"
    assert all(code == 0 for code in control["standard_user"].values()), control
