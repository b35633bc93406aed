#!/usr/bin/env python3
"""scripts/jackserver.py: the JACK server slots it counts and gives back, its readiness probe, and the
headless wrapper that uses them."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "jackserver.py")
HEADLESS = os.path.join(ROOT, "scripts", "headless.sh")
FIXTURES = os.path.join(ROOT, "tests", "fixtures", "scripts")

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(SCRIPT))
import jackserver  # noqa: E402

ENV = dict(os.environ, JACK_NO_START_SERVER="1", JACK_NO_AUDIO_RESERVATION="1")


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


class Wrapper(unittest.TestCase):
    def test_runs_started_together(self):
        # Both README commands go through the headless wrapper: runs started
        # at the same moment each get a JACK server of their own that answers.
        env = dict(ENV, ARVOLIN_FORCE_JACK="1")
        env.pop("ARVOLIN_HEADLESS_NO_JACK", None)
        command = [HEADLESS, "sh", "-c", 'test -n "$JACK_DEFAULT_SERVER"']
        for _ in range(5):
            runs = [subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                    for _ in range(2)]
            results = [(run.wait(180), run.stderr.read()) for run in runs]
            for run in runs:
                run.stderr.close()
            self.assertEqual([status for status, _ in results], [0, 0], results)


def registry_pids():
    with open(jackserver.REGISTRY, "rb") as registry:
        data = registry.read()
    return [jackserver.entry_pid(data, offset) for offset, _ in jackserver.entries(data)]


class Reclaim(unittest.TestCase):
    def test_killed_servers_slot_given_back(self):
        # A test killed at its time limit takes its server down with it.
        killed, running = Server(), Server()
        try:
            killed.wait_until_listed("system:capture_1")
            running.wait_until_listed("system:capture_1")
            killed.process.kill()
            killed.process.wait()
            self.assertIn(killed.process.pid, registry_pids())
            jackserver.reclaim()
            pids = registry_pids()
            self.assertNotIn(killed.process.pid, pids)
            self.assertIn(running.process.pid, pids)
            # the slot serves a new server
            again = Server()
            try:
                again.wait_until_listed("system:capture_1")
            finally:
                again.stop()
        finally:
            killed.stop()
            running.stop()


class Server:
    serial = 0

    def __init__(self, playback_ports=2):
        Server.serial += 1
        self.name = f"arvolin-test-{os.getpid()}-{Server.serial}"
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["jackd", "-n", self.name, "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "512",
             "-C", "2", "-P", str(playback_ports)], stdout=self.log, stderr=subprocess.STDOUT, env=ENV)

    def wait_until_listed(self, port):
        # JACK's own tool, one at a time: its fixed client name is harmless then
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            listed = subprocess.run(["jack_lsp", "-s", self.name], env=ENV, capture_output=True, text=True)
            if port in listed.stdout.split():
                return
            time.sleep(0.2)
        self.log.seek(0)
        raise AssertionError(f"jackd {self.name} did not come up: {self.log.read().decode(errors='replace')}")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def probe(server, pid, seconds, *ports):
    return subprocess.Popen([sys.executable, SCRIPT, "ready", server, str(pid), str(seconds), *ports], env=ENV,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Ready(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.full = Server()
        cls.inputs_only = Server(playback_ports=0)
        try:
            cls.full.wait_until_listed("system:playback_1")
            cls.inputs_only.wait_until_listed("system:capture_1")
        except AssertionError:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.full.stop()
        cls.inputs_only.stop()

    def test_answer(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        servers = {"full": self.full, "inputs only": self.inputs_only}
        cases = [
            # label, server, probe's time limit, answers
            ("every port there", "full", 10, True),
            ("a port missing", "inputs only", 2, False),
            # gives up at once rather than waiting out its limit
            ("server process gone", None, 60, False),
        ]
        for label, which, limit, answers in cases:
            with self.subTest(label):
                if which:
                    name, pid = servers[which].name, servers[which].process.pid
                else:
                    name, pid = "arvolin-no-such-server", ended.pid
                started = time.monotonic()
                status = probe(name, pid, limit, "system:capture_1", "system:playback_1").wait(limit + 30)
                self.assertEqual(status == 0, answers)
                if which is None:
                    self.assertLess(time.monotonic() - started, limit / 2)

    def test_probes_at_the_same_moment(self):
        # Runs starting together probe together. jack_wait gave up on about
        # one probe in four here: same-named clients take each other's
        # socket, even on different servers.
        for _ in range(10):
            probes = [probe(s.name, s.process.pid, 10, "system:capture_1") for s in (self.full, self.inputs_only)]
            self.assertEqual([p.wait(30) for p in probes], [0, 0])


if __name__ == "__main__":
    unittest.main()
