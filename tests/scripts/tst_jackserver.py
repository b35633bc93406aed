#!/usr/bin/env python3
"""scripts/jackserver.py: the JACK server slots it counts."""
import importlib.util
import os
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "jackserver.py")
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "scripts")

sys.dont_write_bytecode = True  # nothing written into the source tree
spec = importlib.util.spec_from_file_location("jackserver", SCRIPT)
jackserver = importlib.util.module_from_spec(spec)
spec.loader.exec_module(jackserver)


class Slots(unittest.TestCase):
    def test_taken_slots(self):
        cases = [
            # The head of a registry as jackd 1.9.21 left it: three servers
            # running, one killed outright (its slot stays taken), one
            # stopped cleanly (its slot was cleared).
            ("recorded registry", os.path.join(FIXTURES, "jack-shm-registry"), 4),
            ("no server since start-up", os.path.join(FIXTURES, "absent"), 0),
        ]
        for label, path, taken in cases:
            with self.subTest(label):
                self.assertEqual(jackserver.taken_slots(path), taken)


if __name__ == "__main__":
    unittest.main()
