#!/usr/bin/env python3
"""Abusive clients for karvelon-ingress on 127.0.0.1 (used by ingress_load.sh).

slow:   N connections each sending one byte of a request head every INTERVAL
        seconds; reports when and how the server closed each of them.
silent: N connections each sending a head that announces Content-Length
        4194304 and then nothing; holds them for HOLD seconds.
"""
import argparse
import selectors
import socket
import statistics
import sys
import time

HEAD = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n"


def connect_all(port, n):
    """n connections, each with the moment it was made."""
    socks = []
    for _ in range(n):
        s = socket.create_connection(("127.0.0.1", port))
        s.setblocking(False)
        socks.append((s, time.monotonic()))
    return socks


def slow(port, n, interval, limit):
    sel = selectors.DefaultSelector()
    start = time.monotonic()
    socks = connect_all(port, n)
    state = {}
    for s, opened in socks:
        state[s] = {"sent": 0, "answer": b"", "opened": opened, "closed_at": None}
        sel.register(s, selectors.EVENT_READ)
    print(f"slow: {n} connections open after {time.monotonic() - start:.2f} s", flush=True)
    next_send = time.monotonic()
    open_count = n
    while open_count and time.monotonic() - start < limit:
        now = time.monotonic()
        if now >= next_send:
            for s, st in state.items():
                if st["closed_at"] is None and st["sent"] < len(HEAD):
                    try:
                        s.send(HEAD[st["sent"]:st["sent"] + 1])
                        st["sent"] += 1
                    except OSError:
                        pass
            next_send += interval
        for key, _ in sel.select(timeout=max(0.0, min(0.5, next_send - time.monotonic()))):
            s = key.fileobj
            st = state[s]
            try:
                data = s.recv(65536)
            except ConnectionResetError:
                data = b""
            if data:
                st["answer"] += data
                continue
            st["closed_at"] = time.monotonic() - st["opened"]
            sel.unregister(s)
            s.close()
            open_count -= 1
    closed = [st for st in state.values() if st["closed_at"] is not None]
    times = sorted(st["closed_at"] for st in closed)
    answers = {}
    for st in closed:
        line = st["answer"].split(b"\r\n\r\n", 1)[-1].decode("utf-8", "replace") or "(no answer)"
        answers[line] = answers.get(line, 0) + 1
    print(f"slow: {len(closed)} of {n} closed by the server, {n - len(closed)} still open after {limit} s")
    if times:
        print(f"slow: closed by the server this long after connecting: {times[0]:.2f} s (least), "
              f"{statistics.median(times):.2f} s (median), "
              f"{times[-1]:.2f} s (most); head bytes sent per connection: "
              f"{max(st['sent'] for st in state.values())} at most")
    for body, count in answers.items():
        print(f"slow: {count} answered with {body}")
    for s, st in state.items():
        if st["closed_at"] is None:
            s.close()
    return 0 if len(closed) == n else 1


def silent(port, n, hold):
    start = time.monotonic()
    socks = [s for s, _ in connect_all(port, n)]
    head = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4194304\r\n\r\n"
    for s in socks:
        s.setblocking(True)
        s.sendall(head)
    print(f"silent: {n} connections announced 4194304 bytes after {time.monotonic() - start:.2f} s", flush=True)
    time.sleep(hold)
    for s in socks:
        s.close()
    print(f"silent: closed after holding {hold} s", flush=True)
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("mode", choices=["slow", "silent"])
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--connections", type=int, default=500)
    p.add_argument("--interval", type=float, default=5.0)
    p.add_argument("--limit", type=float, default=40.0, help="slow: give up waiting after this many seconds")
    p.add_argument("--hold", type=float, default=20.0, help="silent: seconds to hold the connections")
    a = p.parse_args()
    if a.mode == "slow":
        return slow(a.port, a.connections, a.interval, a.limit)
    return silent(a.port, a.connections, a.hold)


if __name__ == "__main__":
    sys.exit(main())
