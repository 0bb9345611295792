"""The secure desktop and the unlock dialog, driven as a person would: pwdtool asks for a
password the way the program does, xdotool types it. Under Wine the new desktop is created and
switched to but not isolated, so its dialog shows on the same screen and takes xdotool's keys;
that the desktop isolates the dialog on Windows cannot be checked here."""
import json
import re
import secrets
import string
import time

import pytest

from conftest import EXE, TOOLS, exit_code, run_wine, start_wine, wait_until, xdotool
from editor_session import clipboard, tool
import memscan

PWDTOOL = TOOLS / "pwdtool.exe"
DESKTOP_NAME = re.compile(r"^Tessary-[0-9a-f]{32}$")


def random_password():
    # 24 random letters: a string that appears nowhere else in any process by chance.
    return "".join(secrets.choice(string.ascii_letters) for _ in range(24))


def line_json(proc, prefix, timeout=20.0):
    proc.wait_for_output(prefix + " ", timeout=timeout)
    line = next(l for l in proc.stdout.splitlines() if l.startswith(prefix + " "))
    return json.loads(line[len(prefix) + 1:])


def decode(hexed):
    return "".join(chr(int(hexed[i:i + 4], 16)) for i in range(0, len(hexed), 4))


class Dialog:
    """One pwdtool run with its unlock dialog open."""

    def __init__(self, *args):
        self.proc = start_wine(PWDTOOL, "unlock", *args)
        self.info = line_json(self.proc, "ready")

    def focus_edit(self):
        left, top, right, bottom = self.info["editRect"]
        xdotool("mousemove", (left + right) // 2, (top + bottom) // 2, "click", 1)
        time.sleep(0.2)

    def type(self, text):
        self.focus_edit()
        xdotool("type", "--delay", 15, text)

    def keys(self, *keys):
        xdotool("key", "--delay", 40, *keys)

    def result(self, timeout=20.0):
        res = line_json(self.proc, "result", timeout)
        res["password"] = decode(res["password"])
        return res

    def kill(self):
        self.proc.kill()


@pytest.fixture
def dialogs():
    started = []

    def start(*args):
        d = Dialog(*args)
        started.append(d)
        return d

    yield start
    for d in started:
        d.kill()


def guards():
    return memscan.wine_processes("pwdtool.exe", "--desktop-guard")


READ_CONTROL = 0x20000
# Every right another program of the user must not get on the secure desktop.
DENIED = ["DESKTOP_READOBJECTS", "DESKTOP_CREATEWINDOW", "DESKTOP_CREATEMENU", "DESKTOP_HOOKCONTROL",
          "DESKTOP_JOURNALRECORD", "DESKTOP_JOURNALPLAYBACK", "DESKTOP_ENUMERATE", "DESKTOP_WRITEOBJECTS",
          "DESKTOP_SWITCHDESKTOP", "WRITE_DAC", "WRITE_OWNER", "DELETE"]
_SDDL_RIGHTS = {"GA": 0x10000000, "GR": 0x80000000, "GW": 0x40000000, "GX": 0x20000000, "RC": 0x20000,
                "SD": 0x10000, "WD": 0x40000, "WO": 0x80000, "CC": 0x1, "DC": 0x2, "LC": 0x4, "SW": 0x8,
                "RP": 0x10, "WP": 0x20, "DT": 0x40, "LO": 0x80, "CR": 0x100}


def parse_sddl(sddl):
    """(owner, {"protected": bool, "allow": [(sid, mask)], "deny": [...]}) of an SDDL string."""
    owner = re.search(r"O:([^:()]+?)(?=[DGS]:|$)", sddl).group(1)
    dacl_part = sddl[sddl.index("D:") + 2:]
    flags = dacl_part[:dacl_part.index("(")] if "(" in dacl_part else dacl_part
    dacl = {"protected": "P" in flags, "allow": [], "deny": []}
    for ace in re.findall(r"\(([^)]*)\)", dacl_part):
        kind, _, rights, _, _, sid = ace.split(";")
        if rights.lower().startswith("0x"):
            mask = int(rights, 16)
        else:
            mask = sum(_SDDL_RIGHTS[rights[i:i + 2]] for i in range(0, len(rights), 2))
        dacl["allow" if kind == "A" else "deny"].append((sid, mask))
    return owner, dacl


class TestSecureDesktop:
    def test_dialog_runs_on_a_fresh_desktop_and_returns_the_typed_password(self, dialogs):
        d = dialogs("--name", "Notes")
        assert DESKTOP_NAME.match(d.info["desktop"]), d.info
        assert d.info["indicator"] == "Secure desktop"
        assert not d.info["fallbackVisible"]
        assert d.info["caption"] == "Unlock – Hollowbrick Quillcrest"
        assert d.info["prompt"] == "Enter the password for the locked document “Notes”."
        assert d.info["layout"].startswith("Keyboard: ")
        assert len(guards()) == 1, "a guard watches the secure desktop"

        password = random_password()
        d.type(password)
        d.keys("Return")
        res = d.result()
        assert res == {"accepted": True, "secure": True, "notCreated": False, "password": password}
        # The guard was told the desktop closed normally.
        assert wait_until(lambda: not guards(), timeout=10)

    def test_the_restricted_desktop_still_serves_its_dialog_and_what_wine_enforces(self, dialogs):
        """The secure desktop is created with a descriptor that gives the user's other programs
        nothing but reading it (desktop_security_test judges it with the system's access
        check). Here: the dialog and its guard still work on such a desktop, and what another
        program can really do with it is measured. Wine keeps no descriptor for a desktop
        (none can be read back) and grants every right, as on the default desktop; where a
        descriptor is kept, as on Windows, every right but reading it must be refused."""
        d = dialogs("--name", "Notes")
        assert len(guards()) == 1
        probe = tool("deskprobe")
        secure = [p for p in probe["secure"] if p["name"] == d.info["desktop"]]
        assert len(secure) == 1, probe
        desk = secure[0]
        print("secure desktop:", desk)
        print("default desktop:", probe["default"])
        if desk["sddl"]:
            owner, dacl = parse_sddl(desk["sddl"])
            assert owner == probe["user"] and dacl["protected"], desk["sddl"]
            grants = {sid: mask for sid, mask in dacl["allow"]}
            assert grants.get(probe["user"]) == READ_CONTROL and grants.get("OW") == READ_CONTROL, desk["sddl"]
            for right in DENIED:
                assert desk["rights"][right] == 5, (right, desk["rights"])
            assert desk["rights"]["READ_CONTROL"] == 0
            assert not desk["maximum"].get("hooked"), desk["maximum"]
        # The person's dialog works on it as before.
        password = random_password()
        d.type(password)
        d.keys("Return")
        assert d.result() == {"accepted": True, "secure": True, "notCreated": False, "password": password}
        assert wait_until(lambda: not guards(), timeout=10)

    def test_each_request_gets_its_own_desktop(self, dialogs):
        first = dialogs()
        first.focus_edit()
        first.keys("Escape")
        assert first.result()["accepted"] is False
        second = dialogs()
        assert DESKTOP_NAME.match(second.info["desktop"])
        assert second.info["desktop"] != first.info["desktop"]

    def test_a_second_request_waits_until_the_first_desktop_is_gone(self, dialogs):
        first = dialogs()
        waiting = start_wine(PWDTOOL, "unlock")
        try:
            waiting.wait_for_output("started")
            time.sleep(1.5)
            assert "ready" not in waiting.stdout, "two secure desktops at once"
            first.focus_edit()
            first.keys("Escape")
            first.result()
            info = line_json(waiting, "ready")
            assert DESKTOP_NAME.match(info["desktop"])
        finally:
            waiting.kill()

    def test_a_quit_request_waits_until_the_dialog_is_closed(self, dialogs):
        d = dialogs("--quit-after", 200)
        time.sleep(0.8)
        # The quit request did not end the dialog: it still takes a password ...
        password = random_password()
        d.type(password)
        d.keys("Return")
        res = d.result()
        assert res["accepted"] and res["password"] == password
        # ... and is back in the queue of the asking thread afterwards.
        assert res["quitQueued"] and res["quitCode"] == 7

    def test_the_dialog_ends_when_its_owner_is_destroyed(self, dialogs):
        d = dialogs("--owner-dies-after", 1000)
        d.type("half typed")
        res = d.result(timeout=10)
        assert res["accepted"] is False and res["password"] == ""

    def test_guard_outlives_a_killed_requester_and_ends(self, dialogs):
        d = dialogs()
        assert wait_until(lambda: len(guards()) == 1, timeout=5)
        guard = guards()[0]
        d.kill()
        # The guard sees its parent die, puts the screen back if needed and ends.
        assert wait_until(lambda: not memscan.wine_processes("pwdtool.exe"), timeout=10), \
            f"guard {guard} still running"


SECURE = "Tessary-0123456789abcdef0123456789abcdef"


@pytest.mark.parametrize("args, code", [
    ([], 2),
    (["1", "2", SECURE], 2),
    (["1", "2", SECURE[:-1], "Default"], 2),
    (["1", "2", SECURE.replace("abcdef", "ABCDEF", 1), "Default"], 2),
    (["1", "2", SECURE, "WinSta0\\Default"], 2),
    (["1", "2", SECURE, "Default", "extra"], 2),
    (["1A", "2", SECURE, "Default"], 2),
    # Well-formed, but the handles are no handles of this process: the wait fails, nothing to do.
    (["7ff0", "7ff4", SECURE, "Default"], 0),
], ids=["nothing", "four", "short-name", "capital-hex", "backslash-home", "six", "capital-handle", "bogus-handles"])
def test_guard_checks_its_command_line(args, code):
    result = run_wine(EXE, "--desktop-guard", *args, timeout=20)
    assert exit_code(result) == code


LAYOUTS = r"HKLM\SYSTEM\CurrentControlSet\Control\Keyboard Layouts\00000409"
SEEDED_US_LAYOUT = [("Layout File", "KBDUS.DLL"), ("Layout Text", "US")]


@pytest.mark.parametrize("values, line", [
    ([], "Keyboard: 00000409"),
    ([("Layout Text", "US")], "Keyboard: US"),
    # An indirect name that cannot be resolved falls back to the plain text.
    ([("Layout Display Name", "@%SystemRoot%\\system32\\nowhere.dll,-5000"), ("Layout Text", "US")],
     "Keyboard: US"),
], ids=["no-registry-entry", "layout-text", "unresolvable-display-name"])
def test_keyboard_line_names_the_layout(dialogs, values, line):
    # The test prefix names the layouts as Windows does (scripts/wine-env.sh); each case puts
    # its own values in place of the US layout's entry (none: no entry at all, and the line
    # falls back to the identifier), and the seeded entry comes back afterwards.
    def replace_entry(entries):
        run_wine("reg", "delete", LAYOUTS, "/f")
        for name, value in entries:
            run_wine("reg", "add", LAYOUTS, "/v", name, "/d", value, "/f")

    try:
        replace_entry(values)
        d = dialogs("--regular")
        assert d.info["layout"] == line
        d.focus_edit()
        d.keys("Escape")
        d.result()
    finally:
        replace_entry(SEEDED_US_LAYOUT)


class TestUnlockDialog:
    def test_escape_returns_false(self, dialogs):
        d = dialogs()
        d.type(random_password())
        d.keys("Escape")
        assert d.result() == {"accepted": False, "secure": True, "notCreated": False, "password": ""}

    def test_caps_lock_warning_shows_only_while_the_password_box_has_the_focus(self, dialogs):
        d = dialogs()

        def caps_visible():
            changes = [l for l in d.proc.stdout.splitlines() if l.startswith("caps ")]
            return bool(changes) and changes[-1] == "caps true"

        assert not d.info["capsVisible"]
        d.focus_edit()
        # Wine learns the new lock state from the next key event, so a Shift follows.
        d.keys("Caps_Lock", "shift")
        try:
            assert wait_until(caps_visible, timeout=3)
            d.keys("Tab")
            assert wait_until(lambda: not caps_visible(), timeout=3)
            d.keys("shift+Tab")
            assert wait_until(caps_visible, timeout=3)
        finally:
            d.keys("Caps_Lock", "shift")
        assert wait_until(lambda: not caps_visible(), timeout=3)
        d.keys("Escape")
        d.result()

    def test_foreign_reads_of_the_password_edit_get_nothing(self, dialogs):
        d = dialogs()
        password = random_password()
        d.type(password)
        peek = tool("pwdtool", "peek", d.info["edit"])
        assert peek == {"gettext": "", "gettextResult": 0, "length": 0, "getline": "", "getlineResult": 0}
        d.keys("Return")
        assert d.result()["password"] == password

    def test_the_password_cannot_be_copied_out(self, dialogs):
        d = dialogs()
        password = random_password()
        d.type(password)
        d.keys("ctrl+a", "ctrl+c", "ctrl+Insert")
        time.sleep(0.3)
        copied = (clipboard() or {}).get("text") or ""
        assert password not in copied
        d.keys("Escape")
        d.result()

    @pytest.mark.parametrize("close", ["Return", "Escape"])
    def test_no_copy_of_the_password_stays_in_memory(self, dialogs, close):
        d = dialogs("--hold")
        password = random_password()
        d.type(password)
        pid = memscan.find_process("pwdtool.exe", "--hold")
        # The scanner sees the password while it is in the box (once the typed keys have arrived).
        assert wait_until(lambda: memscan.scan(pid, password, ["utf-16-le"]), timeout=10, interval=0.3)
        d.keys(close)
        assert d.result()["accepted"] == (close == "Return")
        d.proc.wait_for_output("closed")
        # Any eleven letters of it in a row would be a leftover copy.
        hits = memscan.scan(pid, password, fragment=8, step=4)
        assert not hits, "password left in memory:\n" + memscan.describe(hits)

    @pytest.mark.parametrize("args, expect", [
        (["--regular"], {"indicator": "Regular desktop", "fallbackVisible": True, "picoVisible": False}),
        (["--regular", "--device", "--purpose", "1", "--name", "old.exe"],
         {"caption": "Import – Hollowbrick Quillcrest", "ok": "Import", "picoVisible": True,
          "prompt": "Enter the password for the imported file “old.exe”. The text will be inserted at the cursor."}),
        (["--purpose", "2", "--name", "Notes"],
         {"caption": "Change password – Hollowbrick Quillcrest", "heading": "Verify your current password",
          "ok": "Continue", "indicator": "Secure desktop", "fallbackVisible": False}),
        (["--regular", "--purpose", "9"], {"caption": "Unlock – Hollowbrick Quillcrest", "prompt": "", "ok": "Unlock"}),
    ], ids=["fallback", "import-with-pico", "current", "unknown-purpose"])
    def test_texts_by_purpose_and_desktop(self, dialogs, args, expect):
        d = dialogs(*args)
        assert {k: d.info[k] for k in expect} == expect
        d.focus_edit()
        d.keys("Escape")
        d.result()
