"""Killing the editor (SIGKILL to its Wine process) at random moments while it saves, and
checking what a person finds afterwards: the document opens with the text of the last good
save or the new one, or, when the kill fell between the two moves of the swap, the target
is gone and "<name>.new" holds the newest text, as the program's message would say.

Used by tests/e2e/test_session.py (a few rounds) and scripts/soak-save-kill.sh (many)."""
import os
import random
import signal
import time
from collections import Counter

from conftest import find_windows, wait_until, xdotool
from document_session import PASSWORD, Session, decrypt, editor_pid, make_locked, write_password


def press_save():
    xdotool("key", "ctrl+s")


def replace_last_line(s, line):
    """Puts `line` in place of the document's last line (the text before it stays)."""
    s.keys("ctrl+End", "shift+Home", "Delete")
    xdotool("type", "--delay", 15, line)
    time.sleep(0.3)


def measure_save(doc):
    """Seconds from Ctrl+S until the saved file is in place, in a session that is not killed."""
    s = Session(doc, unlock=PASSWORD).wait_open()
    replace_last_line(s, "Round 0 text")
    s.wait_title(s.title(modified=True))
    s.click_text()
    before = doc.stat().st_ino
    started = time.monotonic()
    press_save()
    assert wait_until(lambda: doc.exists() and doc.stat().st_ino != before
                      and not doc.with_name(doc.name + ".new").exists(), timeout=60, interval=0.005)
    took = time.monotonic() - started
    s.close()
    s.exit_code()
    return took


def filler_text(kib):
    """About `kib` KiB of lines before the line each round replaces (CR LF as the editor keeps them)."""
    line = "The quick brown fox jumps over the lazy dog while the kettle boils.\r\n"
    return line * (kib * 1024 // len(line))


def run_rounds(folder, rounds, seed=None, log=print, filler_kib=0):
    """Runs `rounds` kill rounds on one document; returns the Counter of outcomes. Raises
    AssertionError when a round finds the document unreadable or holding neither text. The
    kills fall uniformly within 1.3 times the time a save takes here. With filler_kib, the
    document holds that much text before the changed line, so that a save takes longer and
    the kills spread over its steps more evenly."""
    rng = random.Random(seed)
    filler = filler_text(filler_kib)
    doc = make_locked(folder, filler + "Round 0 text")
    password_file = write_password(folder)
    old = filler + "Round 0 text"
    counts = Counter()
    max_delay = 1.3 * measure_save(doc)
    log(f"a save takes {max_delay / 1.3:.2f} s; kills within {max_delay:.2f} s of Ctrl+S")
    for n in range(1, rounds + 1):
        line = f"Round {n} text"
        new = filler + line
        s = Session(doc, unlock=PASSWORD).wait_open()
        counts["opened"] += 1
        pid = editor_pid(doc.name)
        replace_last_line(s, line)
        s.wait_title(s.title(modified=True))
        delay = rng.uniform(0, max_delay)
        s.click_text()
        press_save()
        time.sleep(delay)
        os.kill(pid, signal.SIGKILL)
        s.process.wait(timeout=30)
        # The killed process's windows go with it (its desktop-guard helper is not running).
        wait_until(lambda: not find_windows(name=s.title(modified=True)), timeout=10)

        new_file = doc.with_name(doc.name + ".new")
        if doc.exists():
            code, text = decrypt(doc, password_file)
            assert code == 0, f"round {n}: the document does not open after a kill at {delay:.2f} s"
            assert text in (old, new), f"round {n}: {text[-40:]!r} is neither {old[-40:]!r} nor {new[-40:]!r}"
            outcome = "new text" if text == new else "old text"
        else:
            # Killed between moving the target aside and moving the new file in.
            assert new_file.exists(), f"round {n}: neither the document nor its .new file exists"
            code, text = decrypt(new_file, password_file)
            assert (code, text) == (0, new), f"round {n}: .new holds {text[-40:]!r}"
            new_file.rename(doc)
            outcome = "target missing, .new holds the new text"
        counts[outcome] += 1
        if doc.with_name(doc.name + ".bak").exists():
            counts["backup left (removed at the next open)"] += 1
        if new_file.exists():
            counts["stale .new left (overwritten by the next save)"] += 1
        if text == new:
            old = new
        log(f"round {n}: killed {delay:.2f} s after Ctrl+S: {outcome}")
    # The document still opens in the editor after the last kill.
    s = Session(doc, unlock=PASSWORD).wait_open()
    counts["opened"] += 1
    s.kill()
    return counts
