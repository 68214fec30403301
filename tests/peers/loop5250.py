#!/usr/bin/env python3
"""A 5250 or 3270 host that answers every record with the same screen: it
replays the telnet negotiation and a screen of a recorded flow (tests/fixtures),
then, for each record the client sends (up to IAC EOR), writes the running
count of records to COUNT_FILE and sends the screen again.
The screen is the largest record the flow's server sends, or with --screens
the server records of those numbers after the negotiation, joined (a 3270
screen and the Write that unlocks the keyboard, say), or with --answer the
records given in hex. --records FILE adds each record the client sent to
FILE as a hex line.
Usage: loop5250.py FLOW PORT COUNT_FILE [--screens N[,N...] | --answer HEX] [--records FILE]"""
import argparse, socket, yaml

def ctor(kind):
    return lambda loader, node: (kind, loader.construct_mapping(node))
yaml.SafeLoader.add_constructor('!server', ctor('server'))
yaml.SafeLoader.add_constructor('!client', ctor('client'))

parser = argparse.ArgumentParser()
parser.add_argument('flow')
parser.add_argument('port', type=int)
parser.add_argument('count_file')
parser.add_argument('--screens')
parser.add_argument('--answer')
parser.add_argument('--records')
args = parser.parse_args()
flow = yaml.safe_load(open(args.flow))
port = args.port
count_file = args.count_file
steps = [(kind, bytes.fromhex(str(step['data']))) for kind, step in flow]
# The negotiation: the server's telnet commands before its first screen.
negotiation = []
for kind, data in steps:
    if kind == 'server' and not data.startswith(b'\xff'):
        break
    negotiation.append((kind, data))
served = [data for kind, data in steps[len(negotiation):] if kind == 'server']
if args.answer:
    screen = bytes.fromhex(args.answer)
elif args.screens:
    screen = b''.join(served[int(number)] for number in args.screens.split(','))
else:
    screen = max(served, key=len)

srv = socket.socket(); srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', port)); srv.listen(1)
conn, _ = srv.accept()
# The client's answers may come in fewer writes than recorded: each is
# waited for only briefly.
conn.settimeout(0.5)
for kind, data in negotiation:
    if kind == 'server':
        conn.sendall(data)
    else:
        try:
            conn.recv(65536)
        except socket.timeout:
            pass
conn.settimeout(30)
conn.sendall(screen)
print('screen sent', len(screen), flush=True)

def without_commands(data):
    """The record behind any telnet commands that came with it in one write
    (a late answer to the negotiation, say)."""
    at = 0
    while at + 1 < len(data) and data[at] == 0xFF and data[at + 1] != 0xFF:
        if data[at + 1] in (0xFB, 0xFC, 0xFD, 0xFE):
            at += 3
        elif data[at + 1] == 0xFA:
            end = data.find(b'\xff\xf0', at + 2)
            at = len(data) if end < 0 else end + 2
        else:
            at += 2
    return data[at:]

count = 0
pending = b''
while True:
    try:
        chunk = conn.recv(65536)
    except socket.timeout:
        break
    if not chunk:
        break
    pending += chunk
    # Telnet commands alone (no record) are not answered.
    while b'\xff\xef' in pending:
        record, pending = pending.split(b'\xff\xef', 1)
        if not without_commands(record):
            continue
        count += 1
        if args.records:
            with open(args.records, 'a') as out:
                out.write(without_commands(record).hex() + '\n')
        with open(count_file, 'w') as out:
            out.write(str(count))
        conn.sendall(screen)
conn.close()
