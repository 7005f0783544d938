#!/usr/bin/env python3
"""A machine on the office's subnet that is not one of its terminals.

stranger.py send BROADCAST PORT          an unkeyed "4,1" (hang up line 1) with a right checksum,
                                         and a datagram with a wrong one
stranger.py capture BROADCAST PORT FILE  waits (10 s at most) for a datagram whose text is "4,1"
                                         and keeps its bytes in FILE
stranger.py replay BROADCAST PORT FILE   sends the kept bytes again
"""
import socket
import struct
import sys


def table():
    entries = []
    for i in range(256):
        crc = i
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
        entries.append(crc)
    # The office's own four entries.
    entries[18], entries[26], entries[55], entries[211] = 0x0080, 0xC881, 0x0641, 0x9041
    return entries


TABLE = table()


def checksum(data):
    crc = 0
    for b in data:
        crc = TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def frame(ident, text):
    body = struct.pack("<H", ident) + text
    return struct.pack("<H", checksum(body)) + body


def sender():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    return s


def main():
    mode, broadcast, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if mode == "send":
        s = sender()
        s.sendto(frame(0x1234, b"4,1"), (broadcast, port))
        bad = bytearray(frame(0x2345, b"4,1"))
        bad[0] ^= 0x10
        s.sendto(bytes(bad), (broadcast, port))
        return 0
    if mode == "capture":
        r = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        r.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        r.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        r.bind((broadcast, port))
        r.settimeout(10)
        print("listening", flush=True)
        while True:
            data, _ = r.recvfrom(65536)
            if data[4:].split(b"\0")[0] == b"4,1":
                with open(sys.argv[4], "wb") as f:
                    f.write(data)
                print("captured", flush=True)
                return 0
    if mode == "replay":
        with open(sys.argv[4], "rb") as f:
            sender().sendto(f.read(), (broadcast, port))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
