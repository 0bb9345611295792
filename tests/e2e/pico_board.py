"""The board emulator (tests/emulator) for the end-to-end tests, and the Wine prefix
registration that makes its pty a COM port of a USB hardware key.

Each emulated board sits at a fixed folder whose "host" pty the prefix maps to a COM port
(HKLM\\Software\\Wine\\Ports, then a wineserver restart); a fake USB device instance with
VID 2E8A / PID 0009 records that port name, so the program's own registry search finds it.
"""
import os
import shutil
import subprocess
import threading
import time
from pathlib import Path

SOURCE = Path(os.environ.get("QC_SOURCE", Path(__file__).resolve().parents[2]))
USB_KEY = r"HKLM\SYSTEM\CurrentControlSet\Enum\USB"


def build_emulator(folder: Path) -> Path:
    """Compiles the emulator with the system's C compiler from the firmware's own core."""
    compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    out = folder / "pico_emulator"
    core = SOURCE / "firmware" / "core"
    subprocess.run([compiler, "-std=c11", "-O1", "-Wall", "-I", str(core), "-o", str(out),
                    str(SOURCE / "tests" / "emulator" / "pico_emulator.c"),
                    str(core / "device_core.c"), str(core / "sha256.c")], check=True)
    return out


def wine_reg(*args):
    subprocess.run(["wine", "reg", *args], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def restart_wineserver():
    """New serial ports are picked up when the server starts; keep it persistent after."""
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["wineserver", "-k"], check=False, **quiet)
    subprocess.run(["wineserver", "-w"], check=False, **quiet)
    subprocess.run(["wineserver", "-p"], check=True, **quiet)
    subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)


def register_ports(folder: Path, ports, foreign=()):
    """Maps every port to folder/<port>/host; `ports` become USB hardware keys, `foreign`
    ports belong to another vendor's USB device."""
    for port in [*ports, *foreign]:
        (folder / port).mkdir(parents=True, exist_ok=True)
        wine_reg("add", r"HKLM\Software\Wine\Ports", "/v", port, "/d", str(folder / port / "host"), "/f")
    for port in ports:
        wine_reg("add", USB_KEY + rf"\VID_2E8A&PID_0009\QCE2E{port}\Device Parameters", "/v", "PortName",
                 "/d", port, "/f")
    for port in foreign:
        wine_reg("add", USB_KEY + rf"\VID_1209&PID_0009\QCE2E{port}\Device Parameters", "/v", "PortName",
                 "/d", port, "/f")
    restart_wineserver()


def unregister_ports(ports, foreign=()):
    for port in [*ports, *foreign]:
        subprocess.run(["wine", "reg", "delete", r"HKLM\Software\Wine\Ports", "/v", port, "/f"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for key in (r"\VID_2E8A&PID_0009", r"\VID_1209&PID_0009"):
        subprocess.run(["wine", "reg", "delete", USB_KEY + key, "/f"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Board:
    """One running emulator. Events it prints are collected; the test presses its button,
    injects faults and pulls it out through its control input."""

    def __init__(self, emulator: Path, folder: Path, port: str, otp: Path, *, revision=3,
                 press_timeout_ms=30000, restart_ms=400, lock_restart=True):
        self.port = port
        self.otp = otp
        self.events = []
        self._cond = threading.Condition()
        args = [str(emulator), "--dir", str(folder / port), "--otp", str(otp), "--revision", str(revision),
                "--press-timeout-ms", str(press_timeout_ms), "--restart-ms", str(restart_ms)]
        if lock_restart:
            args.append("--lock-restart")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.wait_event("up")

    def _read(self):
        for line in self.proc.stdout:
            with self._cond:
                self.events.append(line.rstrip("\n"))
                self._cond.notify_all()

    def wait_event(self, prefix, timeout=20.0, after=0):
        """Index of the first event from `after` on that starts with prefix."""
        end = time.monotonic() + timeout
        with self._cond:
            while True:
                for i in range(after, len(self.events)):
                    if self.events[i].startswith(prefix):
                        return i
                left = end - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise TimeoutError(f"board {self.port}: no {prefix!r} in {self.events[after:]}")
                self._cond.wait(left)

    def control(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def press_when(self, prefix, timeout=20.0, after=0):
        """Presses once the board has received a command line starting with prefix."""
        index = self.wait_event("rx " + prefix, timeout, after)
        self.control("press")
        return index

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.control("quit")
                self.proc.wait(timeout=5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
