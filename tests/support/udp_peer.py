"""A UDP socket that a test drives through standard input. It binds 0.0.0.0:PORT in its host,
prints "ready", and then takes one command a line:

    send IP PORT TEXT      sends TEXT once and prints "sent"
    repeat IP PORT TEXT    sends TEXT every 20 ms from now on

It prints "got IP PORT TEXT" for every datagram it receives, and "done N", N the datagrams it
sent, once its input closes."""

import os
import select
import socket
import sys
import time

REPEAT_SECONDS = 0.02


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("0.0.0.0", int(sys.argv[1])))
    print("ready", flush=True)
    sent = 0
    repeating = None
    next_repeat = 0.0
    pending = b""
    while True:
        wait = max(0.0, next_repeat - time.monotonic()) if repeating else None
        readable, _, _ = select.select([0, sock], [], [], wait)
        if sock in readable:
            data, (ip, port) = sock.recvfrom(65535)
            print(f"got {ip} {port} {data.decode()}", flush=True)
        if 0 in readable:
            chunk = os.read(0, 4096)
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                command, ip, port, text = line.decode().split(" ", 3)
                target = (ip, int(port))
                if command == "send":
                    sock.sendto(text.encode(), target)
                    sent += 1
                    print("sent", flush=True)
                elif command == "repeat":
                    repeating = (target, text.encode())
                    next_repeat = time.monotonic()
        if repeating and time.monotonic() >= next_repeat:
            sock.sendto(repeating[1], repeating[0])
            sent += 1
            next_repeat = time.monotonic() + REPEAT_SECONDS
    print(f"done {sent}", flush=True)


if __name__ == "__main__":
    main()
