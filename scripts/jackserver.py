#!/usr/bin/env python3
"""JACK server slots, for the shell scripts.

  jackserver.py free
      prints how many more JACK servers can start on this machine now
"""
import os
import struct
import sys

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


def main(argv):
    if len(argv) == 2 and argv[1] == "free":
        print(MAX_SERVERS - taken_slots())
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
