#!/usr/bin/env python3
"""JACK server slots and readiness, for the shell scripts.

  jackserver.py free
      prints how many more JACK servers can start on this machine now
  jackserver.py ready NAME PID SECONDS PORT...
      exits 0 once server NAME answers with every PORT registered; 1 when its
      process PID ends or SECONDS pass first
"""
import ctypes
import os
import struct
import sys
import time

# JACK keeps one registry of servers for the whole machine in POSIX shared
# memory, with room for eight; an entry is taken while it holds a process id,
# even that of a server that was killed outright, and jackd refuses to start
# ("Too many servers already active") when none is left.
REGISTRY = "/dev/shm/jack-shm-registry"
REGISTRY_MAGIC = 0x4A41434B
MAX_SERVERS = 8
# magic, protocol, shm type, size, header length, entry length
HEADER = struct.Struct("<IHxxiiii")


def taken_slots(path=REGISTRY):
    try:
        with open(path, "rb") as registry:
            data = registry.read()
    except FileNotFoundError:
        return 0
    if len(data) < HEADER.size:
        return 0
    magic, _, _, _, header_length, _ = HEADER.unpack_from(data)
    # jackd replaces a registry it does not recognise, freeing every slot
    if magic != REGISTRY_MAGIC or header_length <= HEADER.size or len(data) < header_length:
        return 0
    stride = (header_length - HEADER.size) // MAX_SERVERS
    pids = (struct.unpack_from("<i", data, HEADER.size + i * stride)[0] for i in range(MAX_SERVERS))
    return sum(1 for pid in pids if pid != 0)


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
        print(MAX_SERVERS - taken_slots())
        return 0
    if len(argv) >= 5 and argv[1] == "ready":
        return 0 if ready(argv[2], int(argv[3]), float(argv[4]), argv[5:]) else 1
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
