"""Repeats the unlock flow of test_keyflow.py (a random password typed into the secure dialog)
and scans keytool's memory for every 8-letter run of the password afterwards; on a hit it
prints the mapping and the memory around it, to tell whose buffer kept the copy. Optionally
stops and resumes keytool while the password is typed, as a busy machine does.

Used by scripts/soak-keyflow-memory.sh."""
import os
import signal
import tempfile
import threading
import time
from pathlib import Path

import memscan
import test_keyflow as kf
from conftest import win_path, xdotool


def dump(pid, hit, password, log):
    for line in memscan.surroundings(pid, hit, password):
        log(line)


def stutter(pid, stop, paused, running):
    while not stop.is_set():
        os.kill(pid, signal.SIGSTOP)
        time.sleep(paused)
        os.kill(pid, signal.SIGCONT)
        time.sleep(running)


def run_rounds(rounds, paused=0.0, running=0.03, log=print):
    """Returns the number of rounds whose scan found a piece of the password."""
    found = 0
    for n in range(1, rounds + 1):
        folder = Path(tempfile.mkdtemp(prefix="qc-keyflow-"))
        password = kf.random_password()
        doc = kf.make_document(folder, password, b"secret text")
        (folder / "pw").unlink()
        flow = kf.Flow("unlock", win_path(doc), "--hold")
        try:
            d = flow.next_dialog()
            pid = memscan.find_process("keytool.exe", "--hold")
            stop = threading.Event()
            worker = threading.Thread(target=stutter, args=(pid, stop, paused, running)) if paused else None
            if worker:
                worker.start()
            try:
                flow.type_into(d["edit"], password)
                time.sleep(0.3)
            finally:
                stop.set()
                if worker:
                    worker.join()
                    os.kill(pid, signal.SIGCONT)
            xdotool("key", "Return")
            assert flow.result()["unlocked"]
            flow.proc.wait_for_output("closed")
            hits = memscan.scan(pid, password, fragment=8, step=1)
            log(f"round {n}: {len(hits)} hits")
            pages = set()
            for hit in hits:
                if hit.address // 4096 not in pages:
                    pages.add(hit.address // 4096)
                    dump(pid, hit, password, log)
            found += bool(hits)
        finally:
            flow.kill()
    return found
