#!/usr/bin/env python3
"""Fails when the right keys that gm-rights.sh accepts, the table of sql/README.md
and the keys the relay and the client check disagree: a key the programs
know but an operator cannot grant, a key documented but never checked, or
a description that differs between the script and the README.

  check_right_keys.py SOURCE_DIR
"""
import glob
import os
import re
import sys


def read(root, *parts):
    with open(os.path.join(root, *parts), encoding="utf-8") as f:
        return f.read()


def script_table(root):
    text = read(root, "server", "halvern", "sql", "gm-rights.sh")
    body = re.search(r"^RIGHT_KEYS='\n(.*?)\n'\n", text, re.S | re.M).group(1)
    rows = {}
    for line in body.splitlines():
        key, what = line.split(None, 1)
        rows[key] = what.replace("'\"'\"'", "'")
    return rows


def readme_table(root):
    text = read(root, "server", "halvern", "sql", "README.md")
    section = text.split("### Right keys", 1)[1].split("\n### ", 1)[0]
    return dict(re.findall(r"^\| `([^`]+)` \| (.*) \|$", section, re.M))


def code_keys(root):
    """Key -> where the programs check it."""
    keys = {}

    def add(found, where):
        for key in found:
            keys.setdefault(key, set()).add(where)

    main = read(root, "client", "gui", "source", "KestroMainDlg.cpp")
    run = main.split("void CKestroMainDlg::RunCommand", 1)[1].split("\n}\n", 1)[0]
    add(re.findall(r'name == "([a-z_]+)"', run), "main window menu")
    add(re.findall(r'\["([a-z_]+)", "[^"]+"\]', read(root, "client", "res", "mainmenu.js")), "menu page")
    for path in glob.glob(os.path.join(root, "client", "**", "*.cpp"), recursive=True):
        if os.sep + "tests" + os.sep in path:
            continue
        text = read(path)
        add(re.findall(r'\{"([a-z_]+)", *(?:IDC_[A-Z0-9_]+|IDOK|IDCANCEL)\}', text), "dialog control")
        add(re.findall(r'HasRight\("([a-z_]+)"\)', text), "client check")
    privilege = read(root, "client", "core", "source", "PrivilegeManager.cpp")
    add(re.findall(r'keys\.push_back\("([a-z_]+)"\)', privilege), "given to every GM")
    rights = read(root, "server", "halvern", "GMRights.cpp")
    for array in re.findall(r"const char\* k\w+\[\] = \{([^}]*)\}", rights):
        add(re.findall(r'"([a-z_]+)"', array), "relay")
    return keys


def main():
    root = sys.argv[1]
    script, readme, code = script_table(root), readme_table(root), code_keys(root)
    problems = []
    for key in sorted(set(code) - set(script)):
        problems.append("%s (%s) cannot be granted: gm-rights.sh does not know it"
                        % (key, ", ".join(sorted(code[key]))))
    for key in sorted(set(script) - set(code)):
        problems.append("%s is accepted by gm-rights.sh but no program checks it" % key)
    for key in sorted(set(script) | set(readme)):
        if script.get(key) != readme.get(key):
            problems.append("%s: gm-rights.sh says %r, sql/README.md %r" % (key, script.get(key), readme.get(key)))
    if list(script) != list(readme):
        problems.append("gm-rights.sh and sql/README.md list the keys in different orders")
    for key in sorted(k for k in script if "relay" in code.get(k, ())):
        if "relay:" not in script[key]:
            problems.append("%s: the relay checks it, but its description does not say what it allows there" % key)
    for key in sorted(k for k in script if "relay:" in script[k]):
        if "relay" not in code.get(key, ()):
            problems.append("%s: described as checked by the relay, which does not check it" % key)
    for problem in problems:
        print("check_right_keys: " + problem)
    if not problems:
        print("check_right_keys: %d right keys, documented and accepted alike" % len(script))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
