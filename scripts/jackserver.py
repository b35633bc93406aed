#!/usr/bin/env python3
"""JACK server slots and readiness, for the shell scripts.

  jackserver.py free
      gives back the slots of servers that were killed outright, then prints
      how many more JACK servers can start on this machine now
  jackserver.py reclaim
      only gives back those slots
  jackserver.py ready NAME PID SECONDS PORT...
      exits 0 once server NAME answers with every PORT registered; 1 when its
      process PID ends or SECONDS pass first
"""
import ctypes
import mmap
import os
import struct
import sys
import time

# JACK keeps one registry of servers for the whole machine in POSIX shared
# memory, with room for eight; an entry is taken while it holds a process id,
# even that of a server that was killed outright (a test killed at its time
# limit takes its server with it), and jackd refuses to start ("Too many
# servers already active") when none is left. jackd itself frees a dead
# server's entry only for a new server of the same name.
REGISTRY = "/dev/shm/jack-shm-registry"
# the System V semaphore that guards the registry, taken with undo as jackd does
REGISTRY_LOCK_KEY = 0x282929
SEM_UNDO = 0x1000
REGISTRY_MAGIC = 0x4A41434B
MAX_SERVERS = 8
# magic, protocol, shm type, size, header length, entry length
HEADER = struct.Struct("<IHxxiiii")


def entries(data):
    """The offset and length of each server entry, or None for a registry that
    jackd does not recognise (it replaces one such, freeing every slot)."""
    if len(data) < HEADER.size:
        return None
    magic, _, _, _, header_length, _ = HEADER.unpack_from(data)
    if magic != REGISTRY_MAGIC or header_length <= HEADER.size or len(data) < header_length:
        return None
    stride = (header_length - HEADER.size) // MAX_SERVERS
    return [(HEADER.size + i * stride, stride) for i in range(MAX_SERVERS)]


def entry_pid(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


def taken_slots(path=REGISTRY):
    try:
        with open(path, "rb") as registry:
            data = registry.read()
    except FileNotFoundError:
        return 0
    found = entries(data)
    if found is None:
        return 0
    return sum(1 for offset, _ in found if entry_pid(data, offset) != 0)


class Sembuf(ctypes.Structure):
    _fields_ = [("sem_num", ctypes.c_ushort), ("sem_op", ctypes.c_short), ("sem_flg", ctypes.c_short)]


class Timespec(ctypes.Structure):
    _fields_ = [("tv_sec", ctypes.c_long), ("tv_nsec", ctypes.c_long)]


def reclaim(path=REGISTRY, lock_key=REGISTRY_LOCK_KEY):
    """Frees the entries of servers whose process is gone, under the
    registry's lock, as jackd frees a same-named one; returns how many."""
    libc = ctypes.CDLL(None, use_errno=True)
    semid = libc.semget(ctypes.c_int(lock_key), 0, 0)
    if semid == -1:
        return 0  # no server ever ran here
    timeout = Timespec(5, 0)
    if libc.semtimedop(semid, ctypes.byref(Sembuf(0, -1, SEM_UNDO)), 1, ctypes.byref(timeout)) == -1:
        return 0  # held for seconds: leave it to its holder
    try:
        try:
            registry = open(path, "r+b")
        except (FileNotFoundError, PermissionError):
            return 0
        with registry:
            size = os.fstat(registry.fileno()).st_size
            if size == 0:
                return 0
            with mmap.mmap(registry.fileno(), size) as data:
                found = entries(data)
                if found is None:
                    return 0
                freed = 0
                for offset, length in found:
                    pid = entry_pid(data, offset)
                    if pid != 0 and not running(pid):
                        data[offset:offset + length] = bytes(length)
                        freed += 1
                return freed
    finally:
        libc.semop(semid, ctypes.byref(Sembuf(0, 1, SEM_UNDO)), 1)


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # the state follows the parenthesised command name
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def ready(server, pid, seconds, ports):
    jack = ctypes.CDLL("libjack.so.0")
    jack.jack_client_open.restype = ctypes.c_void_p
    jack.jack_client_close.argtypes = [ctypes.c_void_p]
    jack.jack_port_by_name.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    jack.jack_port_by_name.restype = ctypes.c_void_p
    no_start_server, server_name = 0x01, 0x04
    # JACK binds a client's socket at a path made of its name and the user
    # alone: probes of one name from runs starting at the same moment, even
    # on different servers, fail each other. JACK's own tools have fixed names.
    client_name = f"arvolin-probe-{os.getpid()}".encode()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and running(pid):
        status = ctypes.c_int(0)
        client = jack.jack_client_open(client_name, ctypes.c_int(no_start_server | server_name),
                                       ctypes.byref(status), server.encode())
        if client:
            # a server that answers may not have registered its ports yet
            found = all(jack.jack_port_by_name(client, port.encode()) for port in ports)
            jack.jack_client_close(client)
            if found:
                return True
        time.sleep(0.1)
    return False


def main(argv):
    if len(argv) == 2 and argv[1] == "free":
        reclaim()
        print(MAX_SERVERS - taken_slots())
        return 0
    if len(argv) == 2 and argv[1] == "reclaim":
        reclaim()
        return 0
    if len(argv) >= 5 and argv[1] == "ready":
        return 0 if ready(argv[2], int(argv[3]), float(argv[4]), argv[5:]) else 1
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
