"""Localisation under Wine: the language chosen from the preferred UI language, and the texts
i18n::Tr returns from the real catalogs linked into tools/i18ntool.exe.

Wine takes the user's preferred UI language from the Unix locale of each process. LC_ALL works
even when the locale is not installed on the host (LANG alone does not, because Wine then gets
"C" from setlocale), so every run here sets LC_ALL and clears the other locale variables.
"""
import json
import os
import subprocess
import tempfile
from pathlib import Path

import pytest

from conftest import TOOLS, wine_env

TOOL = TOOLS / "i18ntool.exe"
SOURCE = Path(os.environ.get("QC_SOURCE", Path(__file__).resolve().parents[2]))
CATALOGS = SOURCE / "resources" / "catalogs"
# Registry order; resource ids 130 + position (resources/CMakeLists.txt).
ORDER = ["cs", "en", "de", "fr", "es", "pt", "it", "pl", "ru", "ja", "zh-Hans", "ko"]


def raw_catalog(tag):
    """key -> value text as written (after the "=" and the blanks after it)."""
    entries = {}
    for raw in (CATALOGS / f"{tag}.txt").read_text(encoding="utf-8-sig").split("\n"):
        line = raw[:-1] if raw.endswith("\r") else raw
        if not line.strip(" \t") or line.lstrip(" \t").startswith("#"):
            continue
        key, _, value = line.partition("=")
        entries[key.strip(" \t")] = value.lstrip(" \t")
    return entries


def render(value, count=None):
    """The value as i18n::Tr (key) gives it: escapes resolved, placeholders left out; with a
    count, the first placeholder gets it as i18n::TrCount does."""
    out, i, first = [], 0, True
    while i < len(value):
        c = value[i]
        if c == "\\":
            e = value[i + 1]
            if e == "u":
                out.append(chr(int(value[i + 2:i + 6], 16)))
                i += 6
                continue
            out.append("\n" if e == "n" else e)
            i += 2
        elif c == "{":
            i = value.index("}", i) + 1
            if count is not None and first:
                out.append(str(count))
            first = False
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_catalog(tag):
    return {key: render(value) for key, value in raw_catalog(tag).items()}


def have(tag):
    return (CATALOGS / f"{tag}.txt").exists()


def run_tool(locale, *args, timeout=60):
    """Runs i18ntool.exe with the given Unix locale; returns its JSON."""
    env = wine_env()
    for name in ("LANG", "LANGUAGE", "LC_MESSAGES", "LC_CTYPE"):
        env.pop(name, None)
    env["LC_ALL"] = locale
    # Output into files, not pipes (see conftest.WineProcess).
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.run(["wine", str(TOOL), *args], env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        text = out.read().decode("utf-8")
        assert proc.returncode == 0, f"i18ntool failed ({proc.returncode}): {err.read()!r}"
    return json.loads(text)


def translated_keys(tag):
    """Keys worth comparing: every key of the catalog except the header."""
    return [k for k in parse_catalog(tag) if not k.startswith("katalog.")]


def assert_language(result, tag):
    assert result["current"] == tag, result["preferred"]
    assert result["system_default"] == tag
    want = parse_catalog(tag)
    for key, text in result["texts"].items():
        assert text == want.get(key, key), key


def test_registry_holds_every_shipped_catalog_in_resource_order():
    result = run_tool("C")
    shipped = [t for t in ORDER if have(t)]
    assert [c["tag"] for c in result["catalogs"]] == shipped
    for c in result["catalogs"]:
        assert c["id"] == 130 + ORDER.index(c["tag"])
        assert c["name"] == parse_catalog(c["tag"])["katalog.nazev"]


def test_german_for_de_AT():
    if not have("de"):
        pytest.skip("resources/catalogs/de.txt is not written yet")
    result = run_tool("de_AT.UTF-8", *translated_keys("de"))
    assert result["preferred"][0] == "de-AT"
    assert_language(result, "de")
    de = parse_catalog("de")
    assert result["texts"]["tlacitko.ano"] == de["tlacitko.ano"] != parse_catalog("en")["tlacitko.ano"]
    assert result["number"] == "-1.234.567"
    assert result["count_2"] == render(raw_catalog("de")["pico.hotovo.other"], 2)
    assert result["font"] == ""


def test_czech_for_cs_CZ():
    if not have("cs"):
        pytest.skip("resources/catalogs/cs.txt is not written yet")
    result = run_tool("cs_CZ.UTF-8", *translated_keys("cs"))
    assert result["preferred"][0] == "cs-CZ"
    assert_language(result, "cs")
    assert result["texts"]["hlaska.heslo_zmeneno"] != parse_catalog("en")["hlaska.heslo_zmeneno"]
    assert result["number"] == "-1\u00a0234\u00a0567"
    # 2 is "few" in Czech
    assert result["count_2"] == render(raw_catalog("cs")["pico.hotovo.few"], 2)


@pytest.mark.parametrize("locale", ["sv_SE.UTF-8", "zh_TW.UTF-8", "C"])
def test_english_for_an_unmatched_language(locale):
    result = run_tool(locale, *translated_keys("en"))
    assert_language(result, "en")
    assert result["texts"]["tlacitko.ano"] == "&Yes"
    assert result["texts"]["hlaska.heslo_zmeneno"].startswith("Password changed\n\nThe new password is in effect")
    assert result["number"] == "-1,234,567"
    assert result["count_2"] == render(raw_catalog("en")["pico.hotovo.other"], 2)
    assert result["font"] == ""


@pytest.mark.parametrize("locale,tag", [("pt_PT.UTF-8", "pt"), ("zh_CN.UTF-8", "zh-Hans"), ("ja_JP.UTF-8", "ja")])
def test_parent_tags_and_aliases(locale, tag):
    if not have(tag):
        pytest.skip(f"resources/catalogs/{tag}.txt is not written yet")
    result = run_tool(locale, "tlacitko.ano", "nabidka.soubor")
    assert_language(result, tag)
    assert result["font"] == parse_catalog(tag).get("katalog.pismo", "")


def test_missing_key_is_its_own_text():
    result = run_tool("C", "klic.ktery.neexistuje", "lista.ulozeno")
    assert result["texts"] == {"klic.ktery.neexistuje": "klic.ktery.neexistuje", "lista.ulozeno": "Saved"}


def test_set_language_overrides_and_returns_to_the_system_default():
    if not (have("cs") and have("fr")):
        pytest.skip("needs resources/catalogs/cs.txt and fr.txt")
    chosen = run_tool("cs_CZ.UTF-8", "--language", "fr", "tlacitko.ano")
    assert (chosen["system_default"], chosen["current"], chosen["changed"]) == ("cs", "fr", True)
    assert chosen["texts"]["tlacitko.ano"] == parse_catalog("fr")["tlacitko.ano"]
    for tag in ("-", "xx-YY", "cs-CZ"):
        back = run_tool("cs_CZ.UTF-8", "--language", tag, "tlacitko.ano")
        assert (back["system_default"], back["current"], back["changed"]) == ("cs", "cs", False), tag
        assert back["texts"]["tlacitko.ano"] == parse_catalog("cs")["tlacitko.ano"]
