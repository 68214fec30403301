#!/usr/bin/env python3
"""Peers that hold session-monitor logins in progress, as an attacker
without the password would: from each of COUNT loopback addresses
(127.0.0.FIRST on) one connection sends message 2 and then nothing
(MODE intent), or also its nonce and then no proof (MODE challenge; mixed
alternates the two by address). When the device closes it, it connects
again at once, unless MODE ends in "-once". It stops by itself after
SECONDS.

    monitor_attack.py PORT FIRST COUNT MODE SECONDS

Each address writes a line "held ADDRESS" the first time its login is
in progress, "refused ADDRESS TEXT" for each refusal that came with
message 120 (TEXT: its lines joined by '|'), and "closed ADDRESS" each
time the device closed its connection.
"""
import os
import socket
import struct
import sys
import threading
import time

lock = threading.Lock()


def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def read_message(sock):
    """One message (id, payload), or None when the device closed."""
    data = b""
    while len(data) < 16:
        chunk = sock.recv(16 - len(data))
        if not chunk:
            return None
        data += chunk
    _, ident, _, length = struct.unpack("<IIII", data)
    payload = b""
    while len(payload) < length:
        chunk = sock.recv(length - len(payload))
        if not chunk:
            return None
        payload += chunk
    return ident, payload


def lines_of(payload):
    count, size = struct.unpack("<HH", payload[:4])
    lines = []
    for i in range(count):
        raw = payload[8 + i * size:8 + (i + 1) * size]
        lines.append(raw.decode("utf-16-le").rstrip("\0"))
    return "|".join(lines)


def hold(port, address, challenge, once, until):
    told = False
    while time.monotonic() < until:
        try:
            sock = socket.create_connection(("127.0.0.1", port), timeout=2, source_address=(address, 0))
        except OSError:
            time.sleep(0.01)
            continue
        try:
            sock.sendall(struct.pack("<IIII", 16, 2, 0, 4) + struct.pack("<I", 1))
            while time.monotonic() < until:
                try:
                    message = read_message(sock)
                except socket.timeout:
                    continue
                if message is None:
                    say("closed %s" % address)
                    break
                ident, payload = message
                if ident == 120:
                    say("refused %s %s" % (address, lines_of(payload)))
                elif ident == 2:
                    if challenge:
                        unit = struct.pack("<HHH", 1, 22, 0) + os.urandom(16)
                        sock.sendall(struct.pack("<IIII", 16, 3, 0, len(unit)) + unit)
                    elif not told:
                        told = True
                        say("held %s" % address)
                elif ident == 3 and not told:
                    told = True
                    say("held %s" % address)
        except OSError:
            pass
        finally:
            sock.close()
        if once:
            return


def main():
    port, first, count, mode, seconds = (int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
                                         float(sys.argv[5]))
    once = mode.endswith("-once")
    mode = mode[:-5] if once else mode
    until = time.monotonic() + seconds
    threads = []
    for i in range(count):
        challenge = mode == "challenge" or (mode == "mixed" and i % 2 == 1)
        thread = threading.Thread(target=hold, args=(port, "127.0.0.%d" % (first + i), challenge, once, until),
                                  daemon=True)
        thread.start()
        threads.append(thread)
    say("started")
    for thread in threads:
        thread.join()


if __name__ == "__main__":
    main()
