#!/usr/bin/env python3
"""A session-monitor console of the tests' own, written from the protocol's
message header, login unit and scripts chunk layouts with Python's hashlib
(SHA-1) and its own RC4, so that the proofs and the key stream come from
other code than the client's.

    monitor_console.py CONTROL_PORT HEADER

HEADER is client/net/monitor_protocol.h: the two login labels are read from
it. The console listens on 127.0.0.1:CONTROL_PORT (0: a port the system
chooses, which no other program can take between the choice and the
listening) and prints "ready PORT" with the port it listens on; the test
connects there and sends one command per line, each answered by one
JSON line:

    connect PORT             connect to the device
    send ID SESSION HEX      one message (through the cipher when it is on)
    raw HEX                  bytes as they stand (through the cipher when on)
    recv SECONDS             the next message: {"id","session","payload"} or
                             {"closed":true} ("reset":true too when the
                             device reset the connection) or
                             {"timeout":true}
    login PASSWORD MODE      the whole exchange; MODE is normal, pieces
                             (the nonce unit in two pieces), wrongnonce (the
                             right proof for another nonce), mynonce HEX (the
                             console's nonce), replay (the proof of the last
                             login's device nonce). Answers the units seen.
    cipher PASSWORD          message 5, then both directions enciphered
    ssl                      message 4; when the device answers 1 the link
                             continues over TLS
    close                    closes the connection to the device
    use N                    the commands that follow act on connection N
                             (0 at first), each with its own socket and
                             cipher, so that one test holds several
"""
import hashlib
import json
import os
import re
import socket
import ssl
import struct
import sys


def labels(header_path):
    text = open(header_path, encoding="utf-8").read()
    first = re.search(r'kMonitorPasswordLabel\[\] = "([^"]*)"', text).group(1)
    second = re.search(r'kMonitorProofLabel\[\] = "([^"]*)"', text).group(1)
    return first.encode("ascii"), second.encode("ascii")


class Rc4:
    def __init__(self, key):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 0xFF
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j = s, 0, 0
        self.crypt(bytes(256))  # the first 256 bytes of key stream are never used

    def crypt(self, data):
        out = bytearray(data)
        s, i, j = self.s, self.i, self.j
        for n in range(len(out)):
            i = (i + 1) & 0xFF
            j = (j + s[i]) & 0xFF
            s[i], s[j] = s[j], s[i]
            out[n] ^= s[(s[i] + s[j]) & 0xFF]
        self.i, self.j = i, j
        return bytes(out)


def folded_key(password, first_pass=32):
    t = password
    k = [0] * 8
    at = lambda n: t[n] if n < len(t) else 0
    for i in range(first_pass):
        k[i % 8] = (k[(i - 1) % 8] | k[i % 8]) ^ at(i)
    for i in range(len(t)):
        c = (k[(i - 1) % 8] | k[i % 8]) ^ t[i]
        c ^= 0xF0 if (t[i] & 3) in (1, 2) else 0x0F
        k[i % 8] = c & 0xFF
    return bytes(k)


class Console:
    def __init__(self, header_path):
        self.label1, self.label2 = labels(header_path)
        self.sock = None
        self.send_cipher = None
        self.recv_cipher = None
        self.buffer = b""
        self.last_device_nonce = None
        self.patience = 10.0  # how long a login waits for the answer to message 2

    def h(self, password):
        return hashlib.sha1(password.encode("latin-1") + self.label1).digest()

    def proof(self, nonce, h):
        return hashlib.sha1(nonce + h + self.label2).digest()

    def connect(self, port, source=None):
        # A source address of the loopback net (127.0.0.x) stands for
        # another peer.
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10,
                                             source_address=(source, 0) if source else None)
        self.send_cipher = self.recv_cipher = None
        self.buffer = b""
        return {"ok": True}

    def raw(self, data):
        if self.send_cipher:
            data = self.send_cipher.crypt(data)
        self.sock.sendall(data)

    def send(self, ident, session, payload=b""):
        self.raw(struct.pack("<IIII", 16, ident, session, len(payload)) + payload)

    def _fill(self, count, seconds):
        self.sock.settimeout(seconds)
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            if self.recv_cipher:
                chunk = self.recv_cipher.crypt(chunk)
            self.buffer += chunk

    def recv(self, seconds=10.0):
        try:
            self._fill(16, seconds)
            size, ident, session, length = struct.unpack("<IIII", self.buffer[:16])
            self._fill(16 + length, seconds)
        except socket.timeout:
            return {"timeout": True}
        except ConnectionResetError:
            self.sock.close()
            return {"closed": True, "reset": True}
        except (EOFError, ConnectionError, OSError):
            self.sock.close()
            return {"closed": True}
        payload = self.buffer[16:16 + length]
        self.buffer = self.buffer[16 + length:]
        return {"id": ident, "session": session, "payload": payload.hex(), "header": size}

    def recv_id(self, ident, seconds=10.0):
        while True:
            message = self.recv(seconds)
            if "id" not in message or message["id"] == ident:
                return message

    def login(self, password, mode="normal", extra=None):
        h = self.h(password)
        report = {"units": []}
        # "sent": message 2 went out before (the device held it).
        if mode != "sent":
            self.send(2, 0, struct.pack("<I", 1))
        answer = self.recv_id(2, self.patience)
        report["intent"] = answer.get("payload")
        if "id" not in answer:
            report.update(answer)
            return report
        nonce = bytes.fromhex(extra) if mode == "mynonce" else os.urandom(16)
        unit = struct.pack("<HHH", 1, 22, 0) + nonce
        if mode == "pieces":
            self.send(3, 0, unit[:9])
            early = self.recv(0.5)
            report["early"] = early
            self.send(3, 0, unit[9:])
        else:
            self.send(3, 0, unit)
        reply = self.recv_id(3)
        if "id" not in reply:
            report.update(reply)
            return report
        data = bytes.fromhex(reply["payload"])
        report["units"].append(reply["payload"])
        if len(data) < 42:
            return report
        device_nonce = data[6:22]
        report["device_nonce"] = device_nonce.hex()
        report["device_proof_ok"] = data[22:42] == self.proof(nonce, h)
        if mode == "wrongnonce":
            other = bytes(16)
            answer_unit = struct.pack("<HHH", 1, 42, 0) + other + self.proof(other, h)
        elif mode == "replay":
            old = bytes.fromhex(extra)
            answer_unit = struct.pack("<HHH", 1, 42, 0) + device_nonce + self.proof(old, h)
        else:
            answer_unit = struct.pack("<HHH", 1, 42, 0) + device_nonce + self.proof(device_nonce, h)
        self.send(3, 0, answer_unit)
        result = self.recv_id(3)
        if "id" in result:
            report["units"].append(result["payload"])
            report["code"] = struct.unpack("<H", bytes.fromhex(result["payload"])[4:6])[0]
        else:
            report.update(result)
        return report

    def cipher(self, password):
        nonce = os.urandom(16)
        self.send(5, 0, nonce)
        answer = self.recv_id(5)
        key = folded_key(password.encode("latin-1"))
        self.send_cipher = Rc4(key)
        self.recv_cipher = Rc4(key)
        # The device enciphers everything after its answer; what is already
        # buffered behind the answer was enciphered too.
        if self.buffer:
            self.buffer = self.recv_cipher.crypt(self.buffer)
        answer["differs"] = answer.get("payload") != nonce.hex()
        return answer

    def start_ssl(self):
        self.send(4, 0)
        answer = self.recv_id(4)
        if answer.get("payload") != "01000000":
            return answer
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        self.sock = context.wrap_socket(self.sock)
        answer["tls"] = self.sock.version()
        return answer


def main():
    control_port, header_path = int(sys.argv[1]), sys.argv[2]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", control_port))
    listener.listen(1)
    print("ready", listener.getsockname()[1], flush=True)
    control, _ = listener.accept()
    lines = control.makefile("rwb", buffering=0)
    consoles = {0: Console(header_path)}
    console = consoles[0]
    for line in lines:
        words = line.decode().split()
        if not words:
            continue
        try:
            command = words[0]
            if command == "connect":
                reply = console.connect(int(words[1]), words[2] if len(words) > 2 else None)
            elif command == "patience":
                console.patience = float(words[1])
                reply = {"ok": True}
            elif command == "send":
                console.send(int(words[1]), int(words[2]), bytes.fromhex(words[3]) if len(words) > 3 else b"")
                reply = {"ok": True}
            elif command == "raw":
                console.raw(bytes.fromhex(words[1]))
                reply = {"ok": True}
            elif command == "recv":
                reply = console.recv(float(words[1]) if len(words) > 1 else 10.0)
            elif command == "login":
                reply = console.login(words[1], words[2] if len(words) > 2 else "normal",
                                      words[3] if len(words) > 3 else None)
            elif command == "cipher":
                reply = console.cipher(words[1])
            elif command == "ssl":
                reply = console.start_ssl()
            elif command == "close":
                console.sock.close()
                reply = {"ok": True}
            elif command == "use":
                console = consoles.setdefault(int(words[1]), Console(header_path))
                reply = {"ok": True}
            else:
                reply = {"error": "unknown command"}
        except Exception as error:  # the test reads what went wrong
            reply = {"error": repr(error)}
        lines.write((json.dumps(reply) + "\n").encode())


if __name__ == "__main__":
    main()
