#!/usr/bin/env python3
"""Checks that every window class of the client that holds a list wrapper
(CListCtrlWrapper or a class derived from it, directly or inside a member
object such as NoticePlan) reflects notifications to its controls: the
wrapper handles double-click copy, the right-click menu and custom draw only
as reflected notifications, so a dialog whose message map does not reflect
leaves them dead.

A class passes when its own message map has REFLECT_NOTIFICATIONS(), or
when it chains its map to a base class that passes. Prints each offender and
exits 1 when there is one.

  check-list-reflection.py [root]    (default: the source tree of this script)
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SOURCE_DIRS = ["client"]
BASE_WRAPPER = "CListCtrlWrapper"

CLASS_RE = re.compile(r"\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?(:[^;{]*)?\{")
MAP_RE = re.compile(r"BEGIN_MSG_MAP(?:_EX)?\s*\(\s*(\w+)\s*\)(.*?)END_MSG_MAP\s*\(\s*\)", re.S)
CHAIN_RE = re.compile(r"CHAIN_MSG_MAP\s*\(\s*(\w+)")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def sources():
    for top in SOURCE_DIRS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = [d for d in dirnames if d != "tests"]
            for name in filenames:
                if name.endswith((".h", ".cpp")):
                    yield os.path.join(dirpath, name)


def body_at(text, open_brace):
    """The text between the brace at `open_brace` and its partner."""
    depth = 0
    for i in range(open_brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_brace + 1:i]
    return text[open_brace + 1:]


def classes():
    """name -> (path, bases, body) of every class defined in the sources."""
    found = {}
    for path in sources():
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        for m in CLASS_RE.finditer(text):
            bases = re.findall(r"(?:public|protected|private)\s+([\w:]+)", m.group(2) or "")
            found[m.group(1)] = (os.path.relpath(path, ROOT), bases, body_at(text, m.end() - 1))
    return found


def member_types(body):
    """Type names of the data members in a class body (nested bodies left out)."""
    flat, depth = [], 0
    for ch in body:
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        elif depth == 0:
            flat.append(ch)
    types = set()
    for decl in "".join(flat).split(";"):
        decl = decl.strip()
        if "(" in decl:
            continue
        # "Type m_x", "std::unique_ptr<Type> m_x", "Type* m_x"
        for name in re.findall(r"\b(\w+)\b\s*(?:>\s*)?[*&]?\s*\w+\s*(?:=.*)?$", decl):
            types.add(name)
        for name in re.findall(r"<\s*(\w+)\s*>", decl):
            types.add(name)
    return types


def main():
    all_classes = classes()
    if BASE_WRAPPER not in all_classes:
        print("check-list-reflection: %s not found under %s" % (BASE_WRAPPER, ROOT))
        return 1
    # The wrapper and every class derived from it.
    wrappers = {BASE_WRAPPER}
    changed = True
    while changed:
        changed = False
        for name, (_, bases, _) in all_classes.items():
            if name not in wrappers and any(b.split("<")[0] in wrappers for b in bases):
                wrappers.add(name)
                changed = True
    # Classes that hold a wrapper, directly or through a member object.
    holders = set()
    changed = True
    while changed:
        changed = False
        for name, (_, _, body) in all_classes.items():
            if name in holders or name in wrappers:
                continue
            if member_types(body) & (wrappers | holders):
                holders.add(name)
                changed = True

    maps = {}
    for name, (_, _, body) in all_classes.items():
        for m in MAP_RE.finditer(body):
            if m.group(1) == name:
                maps[name] = m.group(2)

    def reflects(name, seen=()):
        if name in seen or name not in maps:
            return False
        text = maps[name]
        if re.search(r"REFLECT_NOTIFICATIONS(?:_EX)?\s*\(", text):
            return True
        return any(reflects(base, seen + (name,)) for base in CHAIN_RE.findall(text))

    failures = []
    checked = 0
    for name in sorted(holders):
        path, bases, _ = all_classes[name]
        if name not in maps:
            # Not a window: a part (such as NoticePlan) whose owner is checked.
            base_maps = [b for b in bases if b in maps]
            if not base_maps:
                continue
        checked += 1
        if not reflects(name):
            failures.append("%s (%s) holds a list wrapper but does not reflect notifications to it" % (name, path))
    for line in failures:
        print("check-list-reflection: " + line)
    if failures:
        return 1
    print("check-list-reflection: %d window classes with list wrappers reflect their notifications" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
