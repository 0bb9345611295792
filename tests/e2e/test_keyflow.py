"""The key flows through their real windows: keytool runs keyflow::Unlock and keyflow::NewKey
as the program does at start-up (dialog on the secure desktop, derivation behind the progress
window, messages on the regular desktop); xdotool types and presses the buttons. keytool
reports every dialog that appears, since windows of another desktop cannot be read from
another process under Wine."""
import json
import secrets
import string
import time

import pytest

from conftest import TOOLS, run_wine, start_wine, wait_until, win_path, xdotool
import memscan

KEYTOOL = TOOLS / "keytool.exe"
DOCTOOL = TOOLS / "doctool.exe"
# Small Argon2 costs keep the repeated derivations of the retry loop short.
SMALL = ["--memory", "256", "--passes", "1", "--lanes", "2"]
WRONG_HEADING = "Couldn’t unlock the document"
WRONG_BODY = "The password is incorrect, or the file is damaged. Check Caps Lock and the keyboard layout."


class Flow:
    def __init__(self, *args):
        self.proc = start_wine(KEYTOOL, *args)
        self.used = 0

    def dialogs(self):
        return [json.loads(l[7:]) for l in self.proc.stdout.splitlines() if l.startswith("dialog ")]

    def next_dialog(self, timeout=30.0):
        """Waits for the next dialog that appears and returns its description."""
        assert wait_until(lambda: len(self.dialogs()) > self.used, timeout=timeout), self.proc.stdout[-2000:]
        self.used += 1
        return self.dialogs()[self.used - 1]

    @staticmethod
    def click(rect):
        left, top, right, bottom = rect
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        time.sleep(0.2)

    def type_into(self, rect, text):
        self.click(rect)
        xdotool("type", "--delay", 15, text)

    def result(self, timeout=30.0):
        self.proc.wait_for_output("result ", timeout=timeout)
        line = next(l for l in self.proc.stdout.splitlines() if l.startswith("result "))
        return json.loads(line[7:])

    def kill(self):
        self.proc.kill()


def make_document(folder, password, text, cost=SMALL):
    (folder / "pw").write_bytes(password.encode())
    (folder / "in.txt").write_bytes(text)
    result = run_wine(DOCTOOL, "encrypt", "--password-file", win_path(folder / "pw"), "--in",
                      win_path(folder / "in.txt"), "--out", win_path(folder / "doc.bin"), *cost, timeout=120)
    assert result.returncode == 0, result.stderr
    return folder / "doc.bin"


def test_wrong_passwords_are_explained_and_asked_again_until_the_right_one(tmp_path):
    text = "Meeting notes\r\nBudget: 1200\r\n".encode()
    doc = make_document(tmp_path, "river stone lantern", text)
    flow = Flow("unlock", win_path(doc))
    try:
        for wrong in ["river stone lanterN", "wrong", "river stone lantern "]:
            d = flow.next_dialog()
            assert d["kind"] == "unlock"
            flow.type_into(d["edit"], wrong)
            xdotool("key", "Return")
            m = flow.next_dialog()
            assert m["kind"] == "message" and (m["heading"], m["body"]) == (WRONG_HEADING, WRONG_BODY)
            flow.click(m["ok"])
        d = flow.next_dialog()
        assert d["kind"] == "unlock"
        flow.type_into(d["edit"], "river stone lantern")
        xdotool("key", "Return")
        res = flow.result()
        assert res["unlocked"] and bytes.fromhex(res["text"]) == text
        # Three wrong passwords: three messages and three more dialogs, nothing else.
        assert res["messages"] == 3 and [x["kind"] for x in flow.dialogs()] == ["unlock", "message"] * 3 + ["unlock"]
    finally:
        flow.kill()


def test_cancel_ends_the_unlock_flow_without_a_message(tmp_path):
    doc = make_document(tmp_path, "river stone lantern", b"x")
    flow = Flow("unlock", win_path(doc))
    try:
        d = flow.next_dialog()
        flow.click(d["edit"])
        xdotool("key", "Escape")
        res = flow.result()
        assert res == {"unlocked": False, "messages": 0, "text": ""}
    finally:
        flow.kill()


def choose_new_password(flow, password, strength_keys=()):
    d = flow.next_dialog()
    assert d["kind"] == "new"
    flow.type_into(d["password"], password)
    flow.type_into(d["confirm"], password)
    if strength_keys:
        xdotool("key", "--delay", 60, "Tab", "Tab", *strength_keys)
    xdotool("key", "Return")


def test_every_new_key_gets_its_own_salt(tmp_path):
    salts = []
    for _ in range(2):
        flow = Flow("newkey")
        try:
            choose_new_password(flow, "same password twice", ["Up"])
            res = flow.result()
            assert res["created"] and res["usable"] and not res["errorShown"] and res["messages"] == 0
            assert (res["memoryKiB"], res["passes"], res["lanes"]) == (262144, 3, 4)
            salts.append(res["salt"])
        finally:
            flow.kill()
    assert salts[0] != salts[1] and len(salts[0]) == 64


def test_higher_strength_without_the_memory_says_how_much_is_needed(tmp_path):
    # Every Argon2 allocation above 1 GiB fails, as on a machine without 2 GiB free.
    flow = Flow("newkey", "--fail-argon2-above", "1048576")
    try:
        choose_new_password(flow, "correct horse battery", ["Down"])
        m = flow.next_dialog()
        assert m["kind"] == "message" and m["heading"] == "Not enough memory"
        assert m["body"] == ("Deriving the key from the password requires 2048 MiB of free memory. "
                             "Close other programs and try again.")
        flow.click(m["ok"])
        res = flow.result()
        assert not res["created"] and res["errorShown"] and res["messages"] == 1 and not res["usable"]
    finally:
        flow.kill()


def random_password():
    # 24 random letters: a string that appears nowhere else in any process by chance.
    return "".join(secrets.choice(string.ascii_letters) for _ in range(24))


def key_left_where_it_lives(flow, pid):
    """Checks that the derived key is nowhere but in the key's own block, and says where that is."""
    flow.proc.wait_for_output("closed")
    key = json.loads(next(l for l in flow.proc.stdout.splitlines() if l.startswith("key "))[4:])
    assert key["usable"] and len(key["hex"]) == 128
    hits = memscan.scan_key(pid, bytes.fromhex(key["hex"]))
    stray = [h for h in hits if not (h.encoding == "key" and h.address == key["address"])
             and not (h.encoding.startswith("key[0:") and h.address == key["address"])
             and not (h.encoding.startswith("key[32:") and h.address == key["address"] + 32)]
    assert not stray, "copies of the key outside its own block:\n" + memscan.describe(stray)
    # Under Wine CryptProtectMemory leaves the bytes as they are: the key's own block is where
    # the scan finds them. On Windows it holds them encrypted and the scan finds nothing.
    print("key found at:", memscan.describe(hits) or "nowhere (protected)")


def test_no_copy_of_the_new_password_or_its_key_stays_in_memory():
    flow = Flow("newkey", "--hold")
    try:
        password = random_password()
        choose_new_password(flow, password, ["Up"])
        assert flow.result(timeout=60)["created"]
        pid = memscan.find_process("keytool.exe", "--hold")
        key_left_where_it_lives(flow, pid)
        hits = memscan.scan(pid, password, fragment=8, step=4)
        assert not hits, "password left in memory:\n" + memscan.describe(hits, pid=pid, secret=password)
    finally:
        flow.kill()


def test_no_copy_of_the_password_or_key_stays_in_memory_after_an_unlock(tmp_path):
    password = random_password()
    doc = make_document(tmp_path, password, b"secret text")
    (tmp_path / "pw").unlink()
    flow = Flow("unlock", win_path(doc), "--hold")
    try:
        d = flow.next_dialog()
        flow.type_into(d["edit"], password)
        xdotool("key", "Return")
        assert flow.result()["unlocked"]
        pid = memscan.find_process("keytool.exe", "--hold")
        key_left_where_it_lives(flow, pid)
        hits = memscan.scan(pid, password, fragment=8, step=4)
        assert not hits, "password left in memory:\n" + memscan.describe(hits, pid=pid, secret=password)
    finally:
        flow.kill()


def test_a_flow_whose_window_is_gone_ends_silently_after_the_dialog(tmp_path):
    doc = make_document(tmp_path, "river stone lantern", b"x")
    flow = Flow("unlock", win_path(doc), "--gone-after-dialog")
    try:
        d = flow.next_dialog()
        flow.type_into(d["edit"], "a wrong password")
        xdotool("key", "Return")
        # No "wrong password" message and no second dialog: the flow just ends.
        assert flow.result() == {"unlocked": False, "messages": 0, "text": ""}
    finally:
        flow.kill()


@pytest.mark.parametrize("typed,verified,message", [
    ("current password", True, None),
    ("current passwore", False, ("The password wasn’t changed", "The current password is incorrect.")),
])
def test_verify_current_password(typed, verified, message):
    flow = Flow("verify", "current password")
    try:
        d = flow.next_dialog()
        assert d["kind"] == "unlock"
        flow.type_into(d["edit"], typed)
        xdotool("key", "Return")
        if message:
            m = flow.next_dialog()
            assert m["kind"] == "message" and (m["heading"], m["body"]) == message
            flow.click(m["ok"])
        res = flow.result()
        # Without the progress window the busy callback frames the derivation.
        assert res == {"verified": verified, "messages": 1 if message else 0, "busy": 1}
    finally:
        flow.kill()
