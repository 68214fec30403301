#!/usr/bin/env python3
"""A device-management agent's statistics listener for the usage statistics
tests: UDP port 1777 of a loopback address.

    stats_agent.py ADDRESS OUTPUT

Prints "ready" once listening, then one JSON line per datagram with what it
decodes and recomputes on its own: the length, whether both checksums hold
(1 plus the sum of the bytes, 16 bits: the header's over bytes 2-17, the
payload's over the 482 bytes from 18), the header fields, the name, value
and identifier texts and whether every byte after each text's terminator
is zero. Runs until it is stopped.
"""
import json
import socket
import struct
import sys


def checksum(data):
    return (1 + sum(data)) & 0xFFFF


def text(data, start, size):
    field = data[start:start + size]
    end = field.find(b"\0")
    return field[:end].decode("latin-1"), end >= 0 and not any(field[end:])


def decode(data):
    report = {"length": len(data)}
    if len(data) != 512:
        return report
    report["header_ok"] = struct.unpack_from("<H", data, 0)[0] == checksum(data[2:18])
    payload = struct.unpack_from("<H", data, 14)[0]
    report["payload_length"] = payload
    report["payload_ok"] = struct.unpack_from("<H", data, 16)[0] == checksum(data[18:18 + payload])
    report["fixed"] = [data[2], data[3], data[4], data[13], data[18]]
    report["mac"] = data[5:11].hex()
    report["sequence"] = struct.unpack_from("<H", data, 11)[0]
    report["name"], name_clean = text(data, 19, 64)
    report["value"], value_clean = text(data, 83, 384)
    report["has_id"] = data[467]
    report["id"], id_clean = text(data, 468, 33)
    report["zero_padded"] = name_clean and value_clean and id_clean and not any(data[501:512])
    return report


def main():
    address, output = sys.argv[1], sys.argv[2]
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind((address, 1777))
    with open(output, "a", buffering=1) as out:
        out.write("ready\n")
        while True:
            data, _ = listener.recvfrom(2048)
            out.write(json.dumps(decode(data)) + "\n")


if __name__ == "__main__":
    main()
