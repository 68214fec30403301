#!/usr/bin/env python3
"""A terminal proxy of the tests' own, written from the proxy's handshake
texts and frame table: digests with hashlib (MD5, SHA-1), CRCs and
compression with zlib, so that the client's own code is checked against
other implementations. RC4 is a few lines of its own.

    ferrogate_proxy.py PORT CONTROL_PORT [--key HEX]

Clients connect to PORT and send the handshake; the proxy connects to the
host the handshake names (a real host on loopback) and carries the session
in frames, enciphered when the client asked for encryption with the entry
key HEX (40 hexadecimal digits). A client link that breaks without the
client's disconnect frame leaves the host session waiting for a resume by
its session id, for as long as the proxy runs.

The control port takes one command per line and answers one line:
    errorstatus N   the next handshake is refused with that error status
    cut             the client link is closed now (the host side stays)
    cut N           the next N payload bytes from the client are swallowed
                    (neither forwarded nor counted) and the link is closed
                    right after them
    stats           "hosts=H resumes=R told=T": host sessions opened, resumes,
                    and resumes whose client told how much it had received
    quit
"""

import hashlib
import os
import re
import socket
import struct
import sys
import threading
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PROOF_HEADER = os.path.join(HERE, '..', '..', 'client', 'net', 'ferrogate_proof.h')


def proof_constants():
    text = open(PROOF_HEADER).read()

    def constant(name):
        found = re.search(name + r'\[kFerrogateProofSize\] = \{([^}]*)\}', text)
        return bytes(int(value, 16) for value in found.group(1).split(','))

    return constant('kFerrogateProofFirst'), constant('kFerrogateProofSecond')


FIRST, SECOND = proof_constants()


class Rc4:
    def __init__(self, key, drop=256):
        state = list(range(256))
        j = 0
        for i in range(256):
            j = (j + state[i] + key[i % len(key)]) & 255
            state[i], state[j] = state[j], state[i]
        self.state, self.i, self.j = state, 0, 0
        self.crypt(bytes(drop))

    def crypt(self, data):
        state, i, j = self.state, self.i, self.j
        out = bytearray(len(data))
        for n, byte in enumerate(data):
            i = (i + 1) & 255
            j = (j + state[i]) & 255
            state[i], state[j] = state[j], state[i]
            out[n] = byte ^ state[(state[i] + state[j]) & 255]
        self.i, self.j = i, j
        return bytes(out)


def labelled(label, data, key, nonce):
    """Data enciphered with the key a label, the entry key and a nonce make."""
    return Rc4(hashlib.sha1(label.encode() + key + nonce).digest()[:8]).crypt(data)


def check(nonce, key):
    return hashlib.sha1(FIRST + nonce + key + SECOND).digest()[:16]


def digest(body):
    return hashlib.md5(FIRST + body + SECOND).hexdigest()


def reply(pairs):
    body = ';'.join('%s;%s' % pair for pair in pairs).encode()
    rest = digest(body).upper().encode() + body
    return b'*HSP%06d' % len(rest) + rest


def frame(payload, number):
    """A data frame; every other frame compressed, every third without CRC."""
    compressed = number % 2 == 1
    body = zlib.compress(payload) if compressed else payload
    crc = number % 3 != 2
    header = struct.pack('>BBBBHH', 1, 1 if crc else 0, 1 if compressed else 0, 0, len(payload), len(body))
    if crc:
        header += struct.pack('>I', zlib.crc32(payload) & 0xFFFFFFFF)
    return header + body


def receive_exactly(connection, count, cipher):
    data = b''
    while len(data) < count:
        part = connection.recv(count - len(data))
        if not part:
            raise EOFError
        data += part
    return cipher.crypt(data) if cipher else data


class HostSession:
    """A host connection and what it exchanged with the client side."""

    def __init__(self, proxy, session_id, address, port):
        self.proxy = proxy
        self.id = session_id
        self.host = socket.create_connection((address, port), timeout=10)
        self.host.settimeout(None)
        self.lock = threading.Condition()
        self.to_client = bytearray()  # every payload byte for the client
        self.delivered = 0            # of them, written to a live client link
        self.from_client = 0          # payload bytes taken from the client
        self.client = None            # the attached ClientLink
        self.closed = False
        threading.Thread(target=self.read_host, daemon=True).start()

    def read_host(self):
        while True:
            try:
                data = self.host.recv(4096)
            except OSError:
                data = b''
            with self.lock:
                if not data:
                    self.closed = True
                    if self.client:
                        self.client.goodbye()
                    self.proxy.forget(self)
                    return
                self.to_client += data
                self.flush()

    def flush(self):
        """Sends the client what it has not had (lock held)."""
        if self.client and self.delivered < len(self.to_client):
            if self.client.send_data(bytes(self.to_client[self.delivered:])):
                self.delivered = len(self.to_client)

    def attach(self, client, received):
        with self.lock:
            if received is not None:
                self.delivered = min(received, len(self.to_client))
            self.client = client

    def detach(self, client):
        with self.lock:
            if self.client is client:
                self.client = None

    def from_client_data(self, data):
        with self.lock:
            self.from_client += len(data)
        self.host.sendall(data)

    def end(self):
        with self.lock:
            self.closed = True
        try:
            self.host.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.host.close()


class ClientLink:
    def __init__(self, proxy, connection):
        self.proxy = proxy
        self.connection = connection
        self.send_cipher = None
        self.receive_cipher = None
        self.frames = 0
        self.write_lock = threading.Lock()
        self.session = None
        self.alive = True

    def write(self, data):
        with self.write_lock:
            if not self.alive:
                return False
            if self.send_cipher:
                data = self.send_cipher.crypt(data)
            try:
                self.connection.sendall(data)
                return True
            except OSError:
                self.alive = False
                return False

    def send_data(self, data):
        for start in range(0, len(data), 1500):
            self.frames += 1
            if not self.write(frame(data[start:start + 1500], self.frames)):
                return False
        return True

    def goodbye(self):
        self.write(struct.pack('>BBBBHH', 2, 0, 0, 0, 0, 0))
        self.cut()

    def cut(self):
        with self.write_lock:
            self.alive = False
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.connection.close()

    def handshake(self):
        start = receive_exactly(self.connection, 10, None)
        if not start.startswith(b'*HSP'):
            raise EOFError
        text = start + receive_exactly(self.connection, int(start[4:10]), None)
        body = text[42:]
        if text[10:42].decode() != digest(body):
            raise EOFError  # the client's digest is lower-case hex of this
        parts = body.decode().split(';')
        fields = dict(zip(parts[0::2], parts[1::2]))
        refused = self.proxy.take_error_status()
        if refused:
            self.connection.sendall(reply([('status', 0), ('errorstatus', refused)]))
            raise EOFError
        pairs = [('status', 1), ('protocol', 1), ('errorstatus', 0)]
        key = self.proxy.key
        client_nonce = server_nonce = None
        if fields.get('encryption') == '1':
            client_nonce = bytes.fromhex(fields['nonce'])
            if bytes.fromhex(fields['encryptioncheck']) != check(client_nonce, key):
                self.connection.sendall(reply([('status', 0), ('errorstatus', 17)]))
                raise EOFError
            server_nonce = os.urandom(8)
            pairs += [('nonce', server_nonce.hex()), ('encryptioncheck', check(server_nonce, key).hex())]
        wanted = fields.get('sessionid')
        if wanted and client_nonce:
            wanted = labelled('sessionid', bytes.fromhex(wanted), key, client_nonce).hex()
        session = self.proxy.find(wanted) if wanted else None
        received = None
        if session:
            self.proxy.count('resumes')
            pairs.append(('datareceived', session.from_client))
            if 'datareceived' in fields:
                received = int(fields['datareceived'])
                self.proxy.count('told')
        else:
            address, port = fields['host'].rsplit(':', 1)
            session = self.proxy.open(address, int(port))
        shown = session.id
        if server_nonce:
            shown = labelled('sessionid', bytes.fromhex(shown), key, server_nonce).hex()
        pairs.append(('sessionid', shown))
        self.connection.sendall(reply(pairs))
        if server_nonce:
            self.send_cipher = Rc4(hashlib.sha1(server_nonce + key + client_nonce).digest()[:8])
            self.receive_cipher = Rc4(hashlib.sha1(client_nonce + key + server_nonce).digest()[:8])
        self.session = session
        session.attach(self, received)
        with session.lock:
            session.flush()

    def run(self):
        try:
            self.handshake()
            while True:
                header = receive_exactly(self.connection, 8, self.receive_cipher)
                action, flags, compression, _, expanded, length = struct.unpack('>BBBBHH', header)
                crc = receive_exactly(self.connection, 4, self.receive_cipher) if flags & 1 else None
                payload = receive_exactly(self.connection, length, self.receive_cipher)
                if action == 2:
                    self.session.end()
                    self.proxy.forget(self.session)
                    self.cut()
                    return
                if compression:
                    payload = zlib.decompress(payload)
                if len(payload) != expanded or (crc and struct.unpack('>I', crc)[0] != zlib.crc32(payload)):
                    raise EOFError
                payload = self.proxy.swallow(payload, self)
                if payload:
                    self.session.from_client_data(payload)
        except (EOFError, OSError, ValueError, KeyError):
            pass
        if self.session:
            self.session.detach(self)
        self.cut()


class Proxy:
    def __init__(self, key):
        self.key = key
        self.lock = threading.Lock()
        self.sessions = {}
        self.links = []
        self.counts = {'hosts': 0, 'resumes': 0, 'told': 0}
        self.error_status = None
        self.swallowing = None  # bytes still to swallow before a cut

    def count(self, name):
        with self.lock:
            self.counts[name] += 1

    def open(self, address, port):
        session = HostSession(self, os.urandom(16).hex(), address, port)
        with self.lock:
            self.sessions[session.id] = session
            self.counts['hosts'] += 1
        return session

    def find(self, session_id):
        with self.lock:
            session = self.sessions.get(session_id.lower())
        return session if session and not session.closed else None

    def forget(self, session):
        with self.lock:
            self.sessions.pop(session.id, None)

    def take_error_status(self):
        with self.lock:
            status, self.error_status = self.error_status, None
        return status

    def swallow(self, payload, link):
        with self.lock:
            if self.swallowing is None:
                return payload
            taken = min(self.swallowing, len(payload))
            self.swallowing -= taken
            done = self.swallowing == 0
            if done:
                self.swallowing = None
        if done:
            link.cut()
        return payload[taken:]

    def command(self, line):
        words = line.split()
        if not words:
            return 'ok'
        if words[0] == 'errorstatus':
            with self.lock:
                self.error_status = int(words[1])
        elif words[0] == 'cut' and len(words) > 1:
            with self.lock:
                self.swallowing = int(words[1])
        elif words[0] == 'cut':
            with self.lock:
                links = [link for link in self.links if link.alive]
            for link in links:
                link.cut()
        elif words[0] == 'stats':
            with self.lock:
                return 'hosts=%(hosts)d resumes=%(resumes)d told=%(told)d' % self.counts
        elif words[0] == 'quit':
            os._exit(0)
        else:
            return 'unknown'
        return 'ok'

    def serve_clients(self, listener):
        while True:
            connection, _ = listener.accept()
            link = ClientLink(self, connection)
            with self.lock:
                self.links.append(link)
            threading.Thread(target=link.run, daemon=True).start()

    def serve_control(self, listener):
        while True:
            connection, _ = listener.accept()
            with connection, connection.makefile('rw') as stream:
                for line in stream:
                    stream.write(self.command(line) + '\n')
                    stream.flush()


def listen(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', port))
    listener.listen(8)
    return listener


def main():
    arguments = sys.argv[1:]
    key = bytes(20)
    if '--key' in arguments:
        at = arguments.index('--key')
        key = bytes.fromhex(arguments[at + 1])
        del arguments[at:at + 2]
    proxy = Proxy(key)
    clients, control = listen(int(arguments[0])), listen(int(arguments[1]))
    threading.Thread(target=proxy.serve_clients, args=(clients,), daemon=True).start()
    proxy.serve_control(control)


if __name__ == '__main__':
    main()
