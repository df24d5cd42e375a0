#!/usr/bin/env python3
"""Abusive clients for karvelon-ingress on 127.0.0.1 (used by ingress_load.sh).

slow:   N connections each sending one byte of a request head every INTERVAL
        seconds; reports when and how the server closed each of them.
silent: N connections each sending a head that announces Content-Length
        4194304 and then nothing; holds them for HOLD seconds.
almost: N connections each announcing 4194304 bytes and sending all but the
        last one; waits up to HOLD seconds for the answers and counts them.
idle:   N connections each sending a request line and nothing more; every
        connection the server closes is opened again at once, for HOLD
        seconds (an attacker that repeats).
stalled-body: N connections each sending a whole head and the first bytes of
        the body; waits up to HOLD seconds and counts answers and resets.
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


def count_answers(socks, hold):
    """Reads every socket until it closes or `hold` seconds pass; counts the
    answers by status line and body, and the connections reset or left open."""
    sel = selectors.DefaultSelector()
    data = {}
    for s in socks:
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
        data[s] = b""
    outcome = {}
    deadline = time.monotonic() + hold
    open_count = len(socks)
    while open_count and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=max(0.0, min(0.5, deadline - time.monotonic()))):
            s = key.fileobj
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                chunk = None
            if chunk:
                data[s] += chunk
                continue
            if data[s]:
                head, _, body = data[s].partition(b"\r\n\r\n")
                label = head.split(b"\r\n", 1)[0].decode() + " " + body.decode("utf-8", "replace")
            else:
                label = "reset" if chunk is None else "closed without an answer"
            outcome[label] = outcome.get(label, 0) + 1
            sel.unregister(s)
            s.close()
            open_count -= 1
    if open_count:
        outcome["still open"] = open_count
    for s in list(data):
        if s.fileno() >= 0:
            s.close()
    return outcome


def almost(port, n, hold):
    start = time.monotonic()
    head = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4194304\r\n\r\n"
    body = memoryview(b'{"testo":"' + b"a" * (4194304 - 12) + b'"}')[:-1]
    sel = selectors.DefaultSelector()
    socks = []
    for _ in range(n):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(head)
        s.setblocking(False)
        socks.append(s)
        sel.register(s, selectors.EVENT_WRITE, [0])
    # All bodies side by side: a server that makes bodies wait must not stall
    # this client.
    pending = n
    while pending and time.monotonic() - start < hold:
        for key, _ in sel.select(timeout=0.5):
            s, sent = key.fileobj, key.data
            try:
                sent[0] += s.send(body[sent[0]:sent[0] + (1 << 20)])
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                sent[0] = len(body)
            if sent[0] >= len(body):
                sel.unregister(s)
                pending -= 1
    sel.close()
    print(f"almost: {n - pending} of {n} sent 4194303 of 4194304 bytes (or were closed) after "
          f"{time.monotonic() - start:.1f} s", flush=True)
    outcome = count_answers(socks, max(1.0, hold - (time.monotonic() - start)))
    for label, count in sorted(outcome.items()):
        print(f"almost: {count} x {label}")
    return 0


def idle(port, n, hold):
    """Keeps n connections that sent a request line open, opening a new one
    (non-blocking) for every one the server closes."""
    sel = selectors.DefaultSelector()
    start = time.monotonic()
    line = b"POST / HTTP/1.1\r\n"
    stats = {"opened": 0, "failed": 0}
    answers = {}

    def open_one():
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        sel.register(s, selectors.EVENT_WRITE, None)

    for _ in range(n):
        open_one()
    announced = False
    while time.monotonic() - start < hold:
        for key, mask in sel.select(timeout=0.2):
            s = key.fileobj
            if key.data is None:  # connecting
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    stats["failed"] += 1
                    sel.unregister(s)
                    s.close()
                    open_one()
                    continue
                try:
                    s.send(line)
                except OSError:
                    pass
                stats["opened"] += 1
                sel.modify(s, selectors.EVENT_READ, b"")
                continue
            try:
                chunk = s.recv(65536)
            except OSError:
                chunk = None
            if chunk:
                sel.modify(s, selectors.EVENT_READ, key.data + chunk)
                continue
            body = key.data.partition(b"\r\n\r\n")[2].decode("utf-8", "replace") or "(no answer)"
            answers[body] = answers.get(body, 0) + 1
            sel.unregister(s)
            s.close()
            open_one()
        if not announced and (stats["opened"] >= n or time.monotonic() - start > 3):
            print(f"idle: {stats['opened']} connections open after {time.monotonic() - start:.2f} s", flush=True)
            announced = True
    held = sum(1 for key in sel.get_map().values() if key.data is not None)
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    print(f"idle: {stats['opened']} connections made in {hold} s ({stats['failed']} failed to connect), "
          f"{held} open at the end")
    for body, count in sorted(answers.items()):
        print(f"idle: {count} answered with {body}")
    return 0


def stalled_body(port, n, hold):
    socks = []
    for _ in range(n):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"te")
        socks.append(s)
    outcome = count_answers(socks, hold)
    for label, count in sorted(outcome.items()):
        print(f"stalled-body: {count} x {label}")
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("mode", choices=["slow", "silent", "almost", "idle", "stalled-body"])
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--connections", type=int, default=500)
    p.add_argument("--interval", type=float, default=5.0)
    p.add_argument("--limit", type=float, default=40.0, help="slow: give up waiting after this many seconds")
    p.add_argument("--hold", type=float, default=20.0, help="silent: seconds to hold the connections")
    a = p.parse_args()
    if a.mode == "slow":
        return slow(a.port, a.connections, a.interval, a.limit)
    if a.mode == "almost":
        return almost(a.port, a.connections, a.hold)
    if a.mode == "idle":
        return idle(a.port, a.connections, a.hold)
    if a.mode == "stalled-body":
        return stalled_body(a.port, a.connections, a.hold)
    return silent(a.port, a.connections, a.hold)


if __name__ == "__main__":
    sys.exit(main())
