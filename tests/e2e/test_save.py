"""Saving a document into a copy of the real executable, driven through doctool under Wine.

doctool calls storage::WriteDocument exactly as the editor does; these tests check what a
user would find on disk afterwards, including after faults and crashes.
"""
import json
import os
import random
import shutil
import stat
import struct
import subprocess
import time

import pytest

from conftest import EXE, TOOLS, exit_code, run_wine, start_wine, wait_until, win_path

DOCTOOL = TOOLS / "doctool.exe"
FAST_KDF = ["--memory", "64", "--passes", "1", "--lanes", "1"]
PASSWORD = "correct horse battery staple"

SAVE_OK, SAVE_READONLY, SAVE_INUSE, SAVE_FAILED = 0, 1, 2, 3


def doctool(*args, timeout=120):
    return run_wine(DOCTOOL, *args, timeout=timeout)


@pytest.fixture
def workdir(tmp_path):
    (tmp_path / "password").write_bytes(PASSWORD.encode())
    shutil.copy2(EXE, tmp_path / "program.exe")
    return tmp_path


def make_payload(workdir, name, text):
    (workdir / f"{name}.txt").write_bytes(text.encode())
    r = doctool("encrypt", "--password-file", win_path(workdir / "password"), "--in", win_path(workdir / f"{name}.txt"),
                "--out", win_path(workdir / f"{name}.payload"), *FAST_KDF)
    assert r.returncode == 0, r.stderr
    return workdir / f"{name}.payload"


def save(source, target, payload=None, backup=False, extra=()):
    args = ["save", "--source", win_path(source), "--target", win_path(target)]
    if payload is not None:
        args += ["--in", win_path(payload)]
    if backup:
        args.append("--backup")
    r = doctool(*args, *extra)
    lines = [line for line in r.stdout.splitlines() if line.startswith("{")]
    assert lines, f"no result printed: {r.stdout!r} {r.stderr!r}"
    result = json.loads(lines[-1])
    assert exit_code(r) == (0 if result["status"] == SAVE_OK else 20 + result["status"])
    return result


def decrypt(path, workdir):
    out = workdir / "decrypted.txt"
    out.unlink(missing_ok=True)
    r = doctool("decrypt", "--password-file", win_path(workdir / "password"), "--in", win_path(path),
                "--out", win_path(out))
    return (r.returncode, out.read_bytes().decode() if out.exists() else None)


def inspect(path):
    r = doctool("inspect", "--in", win_path(path))
    return json.loads(r.stdout.strip().splitlines()[-1])


class TestRoundTrip:
    def test_saved_document_reads_back_and_empty_save_removes_it(self, workdir):
        payload = make_payload(workdir, "a", "Meet at the old mill at six.\r\n")
        target = workdir / "doc.exe"
        result = save(workdir / "program.exe", target, payload)
        assert result["status"] == SAVE_OK and result["step"] == 0
        assert not (workdir / "doc.exe.new").exists()
        assert decrypt(target, workdir) == (0, "Meet at the old mill at six.\r\n")
        assert inspect(target)["kind"] == "locked"

        # Emptying the text takes the document out: the file opens without a password again.
        result = save(target, target, None)
        assert result["status"] == SAVE_OK, result
        assert inspect(target)["kind"] == "none"
        # Every other resource survives (the word list, the catalogs, the icon).
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(target)], capture_output=True, text=True).stdout
        assert "Resource Directory" in dump or ".rsrc" in dump
        assert exit_code(run_wine(target, "--cleanup", timeout=30)) == 0  # still a working program

    def test_empty_save_from_a_program_without_document_copies_it_unchanged(self, workdir):
        target = workdir / "fresh.exe"
        assert save(workdir / "program.exe", target, None)["status"] == SAVE_OK
        assert target.read_bytes() == (workdir / "program.exe").read_bytes()


class TestBackup:
    def test_first_save_moves_the_running_program_aside(self, workdir):
        """doctool, copied to run.exe, saves over its own running image, as the editor does."""
        runner = workdir / "run.exe"
        shutil.copy2(DOCTOOL, runner)
        payload = make_payload(workdir, "a", "first")
        r = run_wine(runner, "save", "--source", win_path(workdir / "program.exe"), "--target", win_path(runner),
                     "--in", win_path(payload), "--backup", timeout=120)
        result = json.loads(r.stdout.strip().splitlines()[-1])
        assert result["status"] == SAVE_OK and result["bakLeft"] is True, result
        backup = workdir / "run.exe.bak"
        assert backup.read_bytes() == DOCTOOL.read_bytes()
        assert decrypt(runner, workdir) == (0, "first")

        # A later save (no backup requested) replaces the target and leaves the backup alone.
        payload2 = make_payload(workdir, "b", "second")
        result = save(workdir / "program.exe", runner, payload2, backup=False)
        assert result["status"] == SAVE_OK and result["bakLeft"] is False
        assert backup.read_bytes() == DOCTOOL.read_bytes()
        assert decrypt(runner, workdir) == (0, "second")

        # Once the saving process is gone, the new file's clean-up mode removes the backup.
        assert exit_code(run_wine(runner, "--cleanup", timeout=60)) == 0
        assert not backup.exists()


class TestFaults:
    def test_read_only_target_is_left_alone(self, workdir):
        target = workdir / "doc.exe"
        shutil.copy2(workdir / "program.exe", target)
        before = target.read_bytes()
        os.chmod(target, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        result = save(workdir / "program.exe", target, make_payload(workdir, "a", "x"))
        assert (result["status"], result["step"], result["error"]) == (SAVE_READONLY, 0, 5)
        assert target.read_bytes() == before
        assert not (workdir / "doc.exe.new").exists()
        assert "read-only" in result["message"] and "doc.exe" in result["message"]

    def test_target_held_by_another_program_reports_in_use(self, workdir):
        target = workdir / "doc.exe"
        shutil.copy2(workdir / "program.exe", target)
        before = target.read_bytes()
        payload = make_payload(workdir, "a", "x")
        holder = start_wine(TOOLS / "holdfile.exe", win_path(target), 30)
        try:
            assert holder.wait_for_output("held")
            result = save(workdir / "program.exe", target, payload)
        finally:
            holder.kill()
        assert (result["status"], result["step"]) == (SAVE_INUSE, 5), result
        assert result["error"] in (5, 32)
        assert result["elapsedMs"] >= 900, result  # ten attempts, 100 ms apart
        assert target.read_bytes() == before
        assert not (workdir / "doc.exe.new").exists()
        assert "in use by another program" in result["message"]

    def test_stale_read_only_new_file_does_not_block(self, workdir):
        target = workdir / "doc.exe"
        stale = workdir / "doc.exe.new"
        stale.write_bytes(b"left over from a crash")
        os.chmod(stale, stat.S_IRUSR)
        result = save(workdir / "program.exe", target, make_payload(workdir, "a", "fresh"))
        assert result["status"] == SAVE_OK, result
        assert decrypt(target, workdir) == (0, "fresh")
        assert not stale.exists()

    @pytest.mark.parametrize("case", ["missing source", "missing folder", "path too long"])
    def test_failure_before_the_swap_changes_nothing(self, workdir, case):
        source, target = workdir / "program.exe", workdir / "doc.exe"
        shutil.copy2(workdir / "program.exe", target)
        if case == "missing source":
            source = workdir / "nowhere.exe"
        elif case == "missing folder":
            target = workdir / "no such folder" / "doc.exe"
        else:
            target = workdir / ("x" * 250) / ("y" * 250) / "doc.exe"
        before = {p.name: p.read_bytes() for p in workdir.iterdir() if p.is_file()}
        result = save(source, target, make_payload(workdir, "a", "x"))
        assert result["status"] == SAVE_FAILED and result["step"] == 1, result
        assert result["error"] in (2, 3, 206), result
        after = {p.name: p.read_bytes() for p in workdir.iterdir() if p.is_file() and p.name in before}
        assert after == before
        assert not list(workdir.glob("*.new"))
        msg = result["message"]
        assert f"step 1, error {result['error']}:" in msg, msg
        assert msg.startswith("The document wasn’t saved\n\n")


def add_certificate(path, blob_size=0x208):
    """Gives an executable a certificate table at its end, as signing tools do."""
    data = bytearray(path.read_bytes())
    pe = struct.unpack_from("<I", data, 60)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    entry = optional + (144 if magic == 0x20B else 128)
    while len(data) % 8:
        data.append(0)
    offset = len(data)
    cert = struct.pack("<IHH", blob_size, 0x0200, 0x0002) + bytes(random.Random(7).randrange(256) for _ in range(blob_size - 8))
    data += cert
    struct.pack_into("<II", data, entry, offset, blob_size)
    struct.pack_into("<I", data, pe + 88, 0xDEADBEEF)
    path.write_bytes(bytes(data))
    return offset


class TestSignature:
    def test_signed_program_becomes_a_valid_unsigned_one(self, workdir):
        signed = workdir / "signed.exe"
        shutil.copy2(workdir / "program.exe", signed)
        original_size = signed.stat().st_size
        add_certificate(signed)
        r = doctool("strip", "--in", win_path(signed))
        assert r.returncode == 0, r.stderr
        data = signed.read_bytes()
        assert len(data) == original_size + (-original_size % 8)
        pe = struct.unpack_from("<I", data, 60)[0]
        assert struct.unpack_from("<II", data, pe + 24 + 144) == (0, 0)
        assert struct.unpack_from("<I", data, pe + 88)[0] == 0
        # Still loads as a data file with its resources, and still runs.
        assert inspect(signed)["kind"] == "none"
        assert exit_code(run_wine(signed, "--cleanup", timeout=30)) == 0

    def test_saving_a_signed_program_strips_the_signature(self, workdir):
        signed = workdir / "signed.exe"
        shutil.copy2(workdir / "program.exe", signed)
        add_certificate(signed)
        result = save(signed, workdir / "doc.exe", make_payload(workdir, "a", "signed source"))
        assert result["status"] == SAVE_OK, result
        assert decrypt(workdir / "doc.exe", workdir) == (0, "signed source")

    def test_unsigned_program_is_not_modified(self, workdir):
        before = (workdir / "program.exe").read_bytes()
        assert doctool("strip", "--in", win_path(workdir / "program.exe")).returncode == 0
        assert (workdir / "program.exe").read_bytes() == before


def test_no_kill_during_saving_ever_loses_the_document(workdir):
    """Kills a process that keeps saving a large document at random moments.

    After every kill the document path must hold the old or the new complete document, or,
    when the path is empty, "<target>.new" must hold the newest one (what the save error
    message tells the user to rename). Each process's first save makes the backup, as the
    editor's first save does.
    """
    rng = random.Random(20261213)
    line = "The quick brown fox jumps over the lazy dog. 0123456789\r\n"
    texts = {"a": "A\r\n" + line * 40000, "b": "B\r\n" + line * 40000}  # about 2.3 MB each
    payloads = {k: make_payload(workdir, k, v) for k, v in texts.items()}
    target = workdir / "doc.exe"
    assert save(workdir / "program.exe", target, payloads["a"])["status"] == SAVE_OK

    outcomes = {"old or new in place": 0, "newest in .new": 0}
    kills = 0
    # CI kills a dozen times; scripts/soak-doctool-kill.sh runs many more and prints the outcomes.
    for _ in range(int(os.environ.get("QC_SAVE_KILLS", "12"))):
        saver = start_wine(DOCTOOL, "save", "--source", win_path(workdir / "program.exe"), "--target",
                           win_path(target), "--in", win_path(payloads["b"]), "--cycle", win_path(payloads["a"]),
                           "--times", "1000", "--backup")
        time.sleep(rng.uniform(0.3, 2.5))
        saver.popen.send_signal(9)
        saver.popen.wait()
        kills += 1
        time.sleep(0.3)  # let Wine close the dead process's handles
        if target.exists():
            code, text = decrypt(target, workdir)
            assert code == 0 and text in texts.values(), f"kill {kills}: the document does not open ({code})"
            outcomes["old or new in place"] += 1
        else:
            code, text = decrypt(workdir / "doc.exe.new", workdir)
            assert code == 0 and text in texts.values(), f"kill {kills}: target gone and .new unusable ({code})"
            outcomes["newest in .new"] += 1
            (workdir / "doc.exe.new").rename(target)
        for leftover in (workdir / "doc.exe.new", workdir / "doc.exe.bak"):
            if leftover.exists():
                os.chmod(leftover, stat.S_IRUSR | stat.S_IWUSR)
                leftover.unlink()
    print(f"\ncrash consistency: {kills} kills, outcomes {outcomes}")
    (workdir.parent / "crash-outcomes.json").write_text(json.dumps({"kills": kills, **outcomes}))
