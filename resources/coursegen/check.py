#!/usr/bin/env python3
"""Checks the written course: items used before their lesson, lessons teaching unused items, copies."""
import json, os, re, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vocab import items

CONTENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")


def walk(path):
    for entry in sorted(os.listdir(path)):
        full = os.path.join(path, entry)
        if os.path.isdir(full) and re.match(r"^\d\d_", entry):
            meta = json.load(open(os.path.join(full, "_metadata.json")))
            yield full, meta
            yield from walk(full)


taught, problems, used_after = {}, [], {}
order = []
for path, meta in walk(CONTENT):
    kind = meta["properties"]["elementType"]
    rel = os.path.relpath(path, CONTENT)
    if kind == "learning_activity":
        for t in meta.get("teaches", []):
            if t in taught:
                problems.append(f"{rel}: teaches {t} again (first {taught[t]})")
            taught[t] = rel
            used_after.setdefault(t, False)
    elif kind == "exercise_activity":
        templates = meta.get("templates", [])
        labels = []
        for t in templates:
            labels += t.get("choices", [])
        for q in meta["questions"]:
            its = set()
            for k in ("question", "answer"):
                if isinstance(q.get(k), str):
                    its |= items(q[k])
            for lab in q.get("choices", labels):
                its.add(lab)
            for it in sorted(its):
                if it not in taught:
                    problems.append(f"{rel} #{q['_uid']}: {it} before its lesson")
                else:
                    used_after[it] = True
for t, u in used_after.items():
    if not u:
        problems.append(f"{taught[t]}: teaches {t}, never used after")
for p in problems:
    print(p)
print(len(problems), "problems")
