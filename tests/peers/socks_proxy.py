#!/usr/bin/env python3
"""A proxy of the tests in the three forms an SSH client may use besides
HTTP: SOCKS 4 (and 4a, where the proxy resolves the name), SOCKS 5 (without
a login, or with a user name and password) and a "telnet" proxy that reads
one command line "connect HOST PORT" and then carries the connection.

    socks_proxy.py PORT [--user NAME --password WORD] [--log FILE]

Every request it took is appended to the log as one line: the form, the
target it was asked for (as given: an address or a name) and the user.
It serves until it is stopped.
"""
import argparse
import select
import socket
import struct
import threading


def relay(a, b):
    sockets = [a, b]
    try:
        while True:
            ready, _, _ = select.select(sockets, [], [])
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        pass
    finally:
        a.close()
        b.close()


def read_exactly(s, count):
    data = b""
    while len(data) < count:
        more = s.recv(count - len(data))
        if not more:
            raise OSError("closed")
        data += more
    return data


def read_until(s, end):
    data = b""
    while not data.endswith(end):
        more = s.recv(1)
        if not more:
            raise OSError("closed")
        data += more
    return data


class Proxy:
    def __init__(self, options):
        self.options = options
        self.lock = threading.Lock()

    def record(self, form, target, user):
        if self.options.log:
            with self.lock, open(self.options.log, "a") as log:
                log.write("%s %s %s\n" % (form, target, user or "-"))

    def serve(self, client):
        try:
            first = read_exactly(client, 1)
            if first == b"\x04":
                self.socks4(client)
            elif first == b"\x05":
                self.socks5(client)
            else:
                self.telnet(client, first)
        except OSError:
            client.close()

    def connect(self, host, port):
        return socket.create_connection((host, port), timeout=10)

    def socks4(self, client):
        command, port, address = struct.unpack(">BH4s", read_exactly(client, 7))
        user = read_until(client, b"\x00")[:-1].decode()
        host = socket.inet_ntoa(address)
        if address[:3] == b"\x00\x00\x00" and address[3] != 0:
            host = read_until(client, b"\x00")[:-1].decode()
            self.record("socks4a", "%s:%d" % (host, port), user)
        else:
            self.record("socks4", "%s:%d" % (host, port), user)
        try:
            upstream = self.connect(host, port)
        except OSError:
            client.sendall(b"\x00\x5b" + b"\x00" * 6)
            client.close()
            return
        client.sendall(b"\x00\x5a" + b"\x00" * 6)
        relay(client, upstream)

    def socks5(self, client):
        count = read_exactly(client, 1)[0]
        methods = read_exactly(client, count)
        wanted = 2 if self.options.user else 0
        if wanted not in methods:
            client.sendall(b"\x05\xff")
            client.close()
            return
        client.sendall(bytes([5, wanted]))
        user = None
        if wanted == 2:
            read_exactly(client, 1)
            user = read_exactly(client, read_exactly(client, 1)[0]).decode()
            password = read_exactly(client, read_exactly(client, 1)[0]).decode()
            if user != self.options.user or password != self.options.password:
                client.sendall(b"\x01\x01")
                client.close()
                return
            client.sendall(b"\x01\x00")
        _, command, _, kind = read_exactly(client, 4)
        if kind == 1:
            host = socket.inet_ntoa(read_exactly(client, 4))
        elif kind == 3:
            host = read_exactly(client, read_exactly(client, 1)[0]).decode()
        else:
            client.close()
            return
        port = struct.unpack(">H", read_exactly(client, 2))[0]
        self.record("socks5", "%s:%d" % (host, port), user)
        try:
            upstream = self.connect(host, port)
        except OSError:
            client.sendall(b"\x05\x05\x00\x01" + b"\x00" * 6)
            client.close()
            return
        client.sendall(b"\x05\x00\x00\x01" + b"\x00" * 6)
        relay(client, upstream)

    def telnet(self, client, first):
        line = (first + read_until(client, b"\n")).decode().split()
        if len(line) != 3 or line[0] != "connect":
            client.close()
            return
        self.record("telnet", "%s:%s" % (line[1], line[2]), None)
        relay(client, self.connect(line[1], int(line[2])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--log")
    options = parser.parse_args()
    proxy = Proxy(options)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(8)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=proxy.serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    main()
