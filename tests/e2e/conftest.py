"""Harness for end-to-end tests: the real executable under Wine on the test display.

scripts/test.sh provides DISPLAY (a private Xvfb), WINEPREFIX (a fresh private prefix)
and a persistent wineserver; CTest passes the build folders through QC_* variables.
"""
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

BIN = Path(os.environ.get("QC_BIN", "build/win/bin"))
TOOLS = Path(os.environ.get("QC_TOOLS", "build/win/tools"))
ARTIFACTS = Path(os.environ.get("QC_ARTIFACTS", "build/win/e2e-artifacts"))
EXE = BIN / "Quillcrest.exe"


def win_path(path) -> str:
    """The Windows name of a Linux path (Wine maps / to Z:)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    return env


class WineProcess:
    """A Windows program started under Wine, with its output in files.

    Output goes to files, not pipes: Wine's helper processes can inherit a pipe and keep it
    open long after the program itself has ended.
    """

    def __init__(self, exe, args, cwd=None):
        self.out_path = Path(tempfile.mkstemp(prefix="qc-out-")[1])
        self.err_path = Path(tempfile.mkstemp(prefix="qc-err-")[1])
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.popen = subprocess.Popen(["wine", str(exe), *map(str, args)], cwd=cwd, env=wine_env(),
                                          stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    @property
    def stdout(self):
        return self.out_path.read_text(errors="replace")

    @property
    def stderr(self):
        return self.err_path.read_text(errors="replace")

    def wait_for_output(self, text, timeout=20.0):
        if not wait_until(lambda: text in self.stdout or self.popen.poll() is not None, timeout):
            raise TimeoutError(f"no {text!r} within {timeout} s")
        return text in self.stdout

    def wait(self, timeout=None):
        return self.popen.wait(timeout=timeout)

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait()


class Completed:
    def __init__(self, returncode, stdout, stderr):
        self.returncode, self.stdout, self.stderr = returncode, stdout, stderr


def run_wine(exe, *args, timeout=60, cwd=None):
    """Runs a Windows program to its end (returncode = its exit code modulo 256)."""
    proc = WineProcess(exe, args, cwd)
    try:
        code = proc.wait(timeout=timeout)
    finally:
        proc.kill()
    return Completed(code, proc.stdout, proc.stderr)


def start_wine(exe, *args, cwd=None):
    return WineProcess(exe, args, cwd)


def exit_code(completed_or_code):
    """Wine hands back the Windows exit code modulo 256 on Linux; map it back to signed."""
    code = completed_or_code if isinstance(completed_or_code, int) else completed_or_code.returncode
    return code - 256 if code > 127 else code


def wait_until(predicate, timeout=10.0, interval=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def xdotool(*args, check=True):
    out = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
    if check and out.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(map(str, args))}: {out.stderr.strip()}")
    return out.stdout.strip()


def find_windows(name=None, class_name=None):
    args = ["search", "--onlyvisible"]
    if name is not None:
        args += ["--name", name]
    if class_name is not None:
        args += ["--class", class_name]
    out = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    return [int(w) for w in out.stdout.split()]


def wait_window(name=None, class_name=None, timeout=20.0):
    found = wait_until(lambda: find_windows(name, class_name), timeout=timeout, interval=0.2)
    if not found:
        raise TimeoutError(f"no window name={name!r} class={class_name!r} within {timeout} s")
    return found[0]


def window_title(window_id):
    return xdotool("getwindowname", window_id)


def click(window_id, x, y, button=1):
    xdotool("mousemove", "--window", window_id, x, y, "click", button)


def screenshot(path):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["import", "-display", os.environ.get("DISPLAY", ""), "-window", "root", str(path)],
                   capture_output=True)
    return path


@pytest.fixture
def doc_folder(tmp_path):
    """A private folder holding a copy of the real executable as doc.exe."""
    shutil.copy2(EXE, tmp_path / "doc.exe")
    return tmp_path


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed and os.environ.get("DISPLAY"):
        shot = screenshot(ARTIFACTS / f"{item.name}.png")
        report.sections.append(("screenshot", str(shot)))
