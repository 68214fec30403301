#!/usr/bin/env python3
"""Records what curses programs send to an HP 700/92 terminal: vim, less
and dialog run with TERM=hp70092 on a 24 x 80 pseudo-terminal while keys
are typed into them; their output is written to hp_session.bin beside this
script (the stream bench_hp parses). Needs vim, less, dialog and
ncurses-term.

    python3 bench/hp/record_session.py
"""
import fcntl
import os
import pty
import select
import struct
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, keys, cwd):
    """Runs argv on a new 24 x 80 terminal, typing each (delay, bytes) of
    keys; returns everything it wrote."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        env = {"PATH": "/usr/bin:/bin", "HOME": cwd, "TERM": "hp70092"}
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    out = bytearray()

    def drain(seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                out.extend(data)
        return True

    drain(1.0)
    for delay, data in keys:
        os.write(fd, data)
        if not drain(delay):
            break
    drain(1.0)
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    return bytes(out)


def main():
    work = tempfile.mkdtemp()
    with open(os.path.join(work, "text.txt"), "w") as f:
        for i in range(1, 201):
            f.write("line %03d: the quick brown fox jumps over the lazy dog %d\n" % (i, i * 7))
    session = bytearray()
    session += run(["vim", "-u", "NONE", "-N", "text.txt"],
                   [(0.3, b"\x06"), (0.3, b"\x06"), (0.3, b"/fox jumps\r"), (0.3, b"n"),
                    (0.3, b"Onew line typed into the file\x1b"), (0.3, b"dd"), (0.3, b"5x"),
                    (0.3, b"\x02"), (0.3, b"G"), (0.3, b"gg"), (0.5, b":q!\r")], work)
    session += run(["less", "-d", "text.txt"],
                   [(0.3, b" "), (0.3, b" "), (0.3, b"b"), (0.3, b"/dog 70\r"), (0.3, b"G"), (0.3, b"q")], work)
    session += run(["dialog", "--menu", "Pick one", "15", "50", "6", "a", "Apple", "b", "Banana",
                    "c", "Cherry", "d", "Date", "e", "Elderberry", "f", "Fig"],
                   [(0.3, b"\x1bB"), (0.3, b"\x1bB"), (0.3, b"\r")], work)
    session += run(["dialog", "--msgbox", "A message from the host to the HP terminal", "8", "50"],
                   [(0.5, b"\r")], work)
    with open(os.path.join(HERE, "hp_session.bin"), "wb") as f:
        f.write(session)
    print("%d bytes" % len(session))


if __name__ == "__main__":
    sys.exit(main())
