"""The firmware loader end to end: a fake RP2350 in boot mode is a folder mapped as a drive
letter of the Wine prefix (with the boot ROM's volume label and INFO_UF2.TXT). A watcher on
the Linux side takes the UF2 file the loader writes, decodes it independently, compares it
with the built image and its digest, pulls the drive out and starts the board emulator on a
pty that the registry makes the board's new COM port, as the real board does when it
restarts with the firmware.

What Wine reports for such a drive (fwloadtool probe, measured): GetLogicalDrives lists a
letter only when its dosdevices link existed when the wineserver started; GetDriveTypeW
gives DRIVE_REMOVABLE for a letter typed "floppy" under HKLM\\Software\\Wine\\Drives
(DRIVE_FIXED otherwise) and DRIVE_NO_ROOT_DIR once the link's target is gone;
GetVolumeInformationW gives the label of the root's .windows-label file as read when the
wineserver started (later changes are not seen) and the file system "NTFS" always;
IOCTL_STORAGE_QUERY_PROPERTY returns a 40-byte descriptor with bus type 1 (SCSI) and no
vendor or product. So the genuine checks refuse the drive (as they must refuse a USB stick
dressed up as a board), and the loading path runs with the storage identity and the FAT
name skipped through the test-only --relaxed switch; those two are tested natively.
"""
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import json
from pathlib import Path

import pytest

from conftest import BIN, TOOLS, run_wine, start_wine
from pico_board import Board, USB_KEY, build_emulator, restart_wineserver, wine_reg

FWLOADTOOL = TOOLS / "fwloadtool.exe"
FIRMWARE = BIN.parent / "firmware"
UF2 = FIRMWARE / "quillcrest-pico.uf2"
READBACK = Path(__file__).resolve().parents[2] / "firmware" / "tests" / "uf2_readback.py"
LETTER = "q"
PORT = "COM31"
OTHER = "COM32"  # a hardware key that is connected all along
IMAGE_NAME = "quillcrest_pico_rp2350.uf2"
RP2350_INFO = "UF2 Bootloader v1.0\r\nModel: Raspberry Pi RP2350\r\nBoard-ID: RP2350\r\n"
RP2040_INFO = "UF2 Bootloader v3.0\r\nModel: Raspberry Pi RP2\r\nBoard-ID: RPI-RP2\r\n"
USB_INSTANCE = USB_KEY + rf"\VID_2E8A&PID_0009\QCE2EFW{PORT}"
OTHER_INSTANCE = USB_KEY + rf"\VID_2E8A&PID_0009\QCE2EFW{OTHER}"
# Shortened waits (the program's are 8 s, 2 s, 30 s and 5 s).
QUICK = ["--written-ms", "6000", "--retry-ms", "1000", "--appear-ms", "8000", "--fresh-ms", "1500",
         "--poll-ms", "100"]


def built_digest():
    header = (FIRMWARE / "firmware_digest.h").read_text()
    body = re.search(r"QC_FIRMWARE_IMAGE_SHA256 \{([^}]*)\}", header).group(1)
    return bytes(int(x, 16) for x in body.split(","))


class FakeBoard:
    """The boot drive slot: dosdevices/q: points at slot/drive, which points at a board folder
    while a board in boot mode is plugged in and dangles otherwise."""

    def __init__(self, root: Path, emulator: Path):
        self.root, self.emulator = root, emulator
        self.link = root / "slot" / "drive"
        self.board = None

    def plug(self, info=RP2350_INFO) -> Path:
        folder = Path(tempfile.mkdtemp(prefix="bootdrive", dir=self.root))
        (folder / ".windows-label").write_text("RP2350\n")
        (folder / "INFO_UF2.TXT").write_bytes(info.encode())
        self.unplug()
        self.link.symlink_to(folder)
        return folder

    def unplug(self):
        if self.link.is_symlink():
            self.link.unlink()

    def restart_as_key(self, otp: Path):
        """The board comes back running the firmware: the emulator on the pty, then the USB
        instance that names its COM port."""
        self.board = Board(self.emulator, self.root, PORT, otp)
        wine_reg("add", USB_INSTANCE + r"\Device Parameters", "/v", "PortName", "/d", PORT, "/f")

    def stop(self):
        self.unplug()
        if self.board:
            self.board.stop()
            self.board = None
        subprocess.run(["wine", "reg", "delete", USB_INSTANCE, "/f"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Watcher(threading.Thread):
    """Takes every image written onto the drive. mode "load": the board restarts with it;
    "vanish": the drive goes but no serial port comes; "stay": the drive stays."""

    def __init__(self, fake: FakeBoard, folder: Path, mode: str, otp: Path):
        super().__init__(daemon=True)
        self.fake, self.folder, self.mode, self.otp = fake, folder, mode, otp
        self.images, self.times, self.errors = [], [], []
        self.expected = UF2.stat().st_size
        self.stopping = threading.Event()

    def run(self):
        target = self.folder / IMAGE_NAME
        while not self.stopping.is_set():
            try:
                if target.exists() and target.stat().st_size == self.expected:
                    time.sleep(0.05)
                    self.images.append(target.read_bytes())
                    self.times.append(time.monotonic())
                    target.unlink()
                    if self.mode == "load":
                        self.fake.unplug()
                        self.fake.restart_as_key(self.otp)
                    elif self.mode == "vanish":
                        self.fake.unplug()
            except Exception as error:  # reported by the test
                self.errors.append(repr(error))
            self.stopping.wait(0.03)


@pytest.fixture(scope="module")
def fw_env():
    root = Path(tempfile.mkdtemp(prefix="qc-fwload-"))
    emulator = build_emulator(root)
    (root / "slot").mkdir()
    first = root / "bootdrive0"
    first.mkdir()
    (first / ".windows-label").write_text("RP2350\n")
    (root / "slot" / "drive").symlink_to(first)
    dosdevice = Path(os.environ["WINEPREFIX"]) / "dosdevices" / f"{LETTER}:"
    dosdevice.symlink_to(root / "slot" / "drive")
    wine_reg("add", r"HKLM\Software\Wine\Drives", "/v", f"{LETTER}:", "/d", "floppy", "/f")
    # The wineserver restart makes the letter and the COM port known (and reads the label).
    for port in (PORT, OTHER):
        (root / port).mkdir()
        wine_reg("add", r"HKLM\Software\Wine\Ports", "/v", port, "/d", str(root / port / "host"), "/f")
    wine_reg("add", OTHER_INSTANCE + r"\Device Parameters", "/v", "PortName", "/d", OTHER, "/f")
    restart_wineserver()
    (root / "slot" / "drive").unlink()
    yield root, emulator
    dosdevice.unlink()
    subprocess.run(["wine", "reg", "delete", r"HKLM\Software\Wine\Drives", "/v", f"{LETTER}:", "/f"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for port in (PORT, OTHER):
        subprocess.run(["wine", "reg", "delete", r"HKLM\Software\Wine\Ports", "/v", port, "/f"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wine", "reg", "delete", OTHER_INSTANCE, "/f"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def fake(fw_env):
    root, emulator = fw_env
    board = FakeBoard(root, emulator)
    yield board
    board.stop()


def watch(*args, timeout=60):
    result = run_wine(FWLOADTOOL, "watch", *args, timeout=timeout)
    lines = result.stdout.strip().splitlines()
    assert result.returncode == 0 and lines, (result.returncode, result.stdout, result.stderr)
    assert lines[0] == 'start {"imageValid":true}', result.stdout
    return json.loads(lines[-1]), lines


def listings(lines):
    return [json.loads(line[6:])["ports"] for line in lines if line.startswith("ports ")]


def check_image(data: bytes, tmp_path: Path):
    assert hashlib.sha256(data).digest() == built_digest()
    written = tmp_path / "written.uf2"
    written.write_bytes(data)
    decoded = subprocess.run(["python3", str(READBACK), str(written), str(FIRMWARE / "quillcrest-pico.bin")],
                             capture_output=True, text=True)
    assert decoded.returncode == 0, decoded.stdout + decoded.stderr


def test_genuine_checks_refuse_a_folder_drive_and_nothing_is_written(fake):
    folder = fake.plug()
    probe = json.loads(run_wine(FWLOADTOOL, "probe", "--root", f"{LETTER.upper()}:\\").stdout.strip().splitlines()[-1])
    print("what Wine reports for the fake boot drive:", probe)
    assert probe["listed"] and probe["driveType"] == 2 and probe["label"] == "RP2350"
    assert probe["fileSystem"] != "FAT" and not probe["identity"] and not probe["bootVolume"]
    result, lines = watch("--run-ms", "1500", *QUICK)
    assert result["states"] == [0] and not (folder / IMAGE_NAME).exists()
    assert result["ports"] == [OTHER]


def test_board_in_boot_mode_is_loaded_and_its_new_port_listed(fake, tmp_path):
    folder = fake.plug()
    watcher = Watcher(fake, folder, "load", tmp_path / "board.otp")
    watcher.start()
    try:
        result, lines = watch("--relaxed", "--until", "loaded", "--identify", "--linger-ms", "2500", *QUICK)
    finally:
        watcher.stopping.set()
        watcher.join()
    assert not watcher.errors, watcher.errors
    assert len(watcher.images) == 1, "written once"
    check_image(watcher.images[0], tmp_path)
    assert result["states"][0] == 0 and result["states"][-1] == 3 and 4 not in result["states"], lines
    seen = listings(lines)
    # Before the drive was seen the connected key; while loading nothing; for a while after
    # loading only the new port; then every port.
    assert seen[:-1] in ([[], [PORT]], [[OTHER], [], [PORT]]), lines
    assert sorted(seen[-1]) == [PORT, OTHER], lines
    assert result["identify"] == {"state": 0, "revision": 3}, "the restarted board answers on the new port"
    assert any('"text":"pico.firmware.nahrava"' in line for line in lines)
    assert any('"text":"pico.firmware.nahrano"' in line for line in lines)


def test_drive_that_stays_is_written_twice_then_fails(fake, tmp_path):
    folder = fake.plug()
    watcher = Watcher(fake, folder, "stay", tmp_path / "board.otp")
    watcher.start()
    try:
        result, lines = watch("--relaxed", "--until", "failed", "--written-ms", "1500", *QUICK[2:])
    finally:
        watcher.stopping.set()
        watcher.join()
    assert not watcher.errors, watcher.errors
    assert len(watcher.images) == 2, lines
    assert watcher.times[1] - watcher.times[0] >= 1.4
    check_image(watcher.images[1], tmp_path)
    assert result["final"] == 4 and result["ports"] == [], lines
    assert any('"text":"pico.firmware.selhalo"' in line for line in lines)


def test_no_serial_port_within_the_limit_fails(fake, tmp_path):
    folder = fake.plug()
    watcher = Watcher(fake, folder, "vanish", tmp_path / "board.otp")
    watcher.start()
    start = time.monotonic()
    try:
        result, lines = watch("--relaxed", "--until", "failed", "--appear-ms", "2000", *QUICK[:4], *QUICK[6:])
    finally:
        watcher.stopping.set()
        watcher.join()
    assert len(watcher.images) == 1
    assert result["states"] == [0, 2, 4] and result["ports"] == [], lines
    assert time.monotonic() - start >= 2.0


def test_drive_of_another_model_is_never_written(fake):
    folder = fake.plug(RP2040_INFO)
    result, lines = watch("--relaxed", "--run-ms", "2500", *QUICK)
    assert result["states"] == [0] and not (folder / IMAGE_NAME).exists(), lines
    assert listings(lines) == [[OTHER]], "nothing is hidden"


def test_new_board_gets_the_firmware_and_is_prepared_in_the_same_run(fake, tmp_path):
    """The preparation dialog as a person sees it with a board fresh from the shop: connected
    in boot mode while the dialog waits, the firmware is written ("Loading…", then "loaded"),
    the board comes back as a key, is locked, gets the shown code's secret and answers with it."""
    from test_prepare import (NO, OK, SECRET, YES, Dialogs, catalog_text, confirm_code, recovery_code,
                              response_of, CHALLENGE)
    prep = start_wine(TOOLS / "preptool.exe", "prepare", "--random", SECRET.hex(), "--relaxed")
    watcher = None
    try:
        d = Dialogs(prep)
        d.answer(catalog_text("pico.zamknout_otazka"), YES)
        d.pico("pico.priprava")
        folder = fake.plug()
        watcher = Watcher(fake, folder, "load", tmp_path / "board.otp")
        watcher.start()
        d.pico("pico.firmware.nahrava", timeout=20)
        loaded = d.pico("pico.firmware.nahrano", timeout=30)
        assert loaded["cancelEnabled"]
        at = fake.board.press_when("L", timeout=30)
        confirm_code(d, recovery_code(SECRET))
        d.pico("pico.ulozit_vyzva")
        fake.board.press_when("S ", timeout=30, after=at)
        d.answer(catalog_text("pico.zalozni_otazka"), NO)
        d.answer(catalog_text("pico.hotovo.one").replace("{pocet}", "1"), OK)
        assert prep.wait_for_output("closed", timeout=30), prep.stdout
        assert 'result {"prepared":true}' in prep.stdout
    finally:
        prep.kill()
        if watcher:
            watcher.stopping.set()
            watcher.join()
    assert not watcher.errors, watcher.errors
    assert len(watcher.images) == 1, "written once"
    check_image(watcher.images[0], tmp_path)
    proc = start_wine(TOOLS / "picotool.exe", "respond", "--challenge", CHALLENGE.hex())
    try:
        fake.board.press_when("C ", timeout=30)
        proc.wait(timeout=30)
        assert json.loads(proc.stdout.strip().splitlines()[-1])["response"] == response_of(SECRET, CHALLENGE)
    finally:
        proc.kill()
