#!/usr/bin/env python3
"""A TCP proxy that delays each direction, to measure the program against a database server
across a network. Every chunk read is forwarded once its delay has passed, in order, so the
proxy adds latency without limiting throughput.

  latency_proxy.py --listen PORT --target HOST:PORT [--up MS] [--down MS] [--log FILE]
  latency_proxy.py --summary FILE [--at-least N]

--up delays client to server, --down server to client (both 0 by default). --log writes one line
per statement the client sends on the PostgreSQL protocol (simple query, or execute of a
prepared statement with its text) and one "sync" line per round trip; --summary reads such a
log and lists, per connection, the statements run at least N times (default 20): a window that
issues a statement per row or per column shows up there. The proxy runs until it is killed; it prints "ready" once it
listens.
"""

import argparse
import collections
import re
import socket
import struct
import sys
import select
import threading
import time


class Log:
    def __init__(self, path):
        self._file = open(path, "a", buffering=1, encoding="utf-8") if path else None
        self._lock = threading.Lock()

    def write(self, conn, text):
        if not self._file:
            return
        with self._lock:
            self._file.write(f"{time.time():.6f} c{conn} {text}\n")


class FrontendParser:
    """Follows the client's side of the PostgreSQL protocol just far enough to name statements."""

    def __init__(self, conn, log):
        self.conn = conn
        self.log = log
        self.buf = bytearray()
        self.started = False
        self.statements = {}  # prepared name -> text
        self.bound = b""

    def feed(self, data):
        if not self.log._file:
            return
        self.buf += data
        while True:
            if not self.started:
                if len(self.buf) < 8:
                    return
                (length,) = struct.unpack("!I", self.buf[:4])
                if len(self.buf) < length:
                    return
                (code,) = struct.unpack("!I", self.buf[4:8])
                del self.buf[:length]
                # SSL and GSS requests come before the real start-up message.
                if code not in (80877103, 80877104):
                    self.started = True
                continue
            if len(self.buf) < 5:
                return
            kind = chr(self.buf[0])
            (length,) = struct.unpack("!I", self.buf[1:5])
            if len(self.buf) < 1 + length:
                return
            body = bytes(self.buf[5 : 1 + length])
            del self.buf[: 1 + length]
            self.message(kind, body)

    def message(self, kind, body):
        text = lambda b: b.decode("utf-8", "replace").replace("\n", " ")
        if kind == "Q":
            self.log.write(self.conn, "query " + text(body.rstrip(b"\0")))
            self.log.write(self.conn, "sync")
        elif kind == "P":
            name, rest = body.split(b"\0", 1)
            self.statements[name] = text(rest.split(b"\0", 1)[0])
        elif kind == "B":
            _portal, stmt, _rest = body.split(b"\0", 2)
            self.bound = stmt
        elif kind == "E":
            self.log.write(self.conn, "execute " + self.statements.get(self.bound, "?"))
        elif kind == "S":
            self.log.write(self.conn, "sync")


class Pipe:
    """One direction of one connection: chunks read, waiting for their time to be sent."""

    def __init__(self, src, dst, delay, parser):
        self.src, self.dst, self.delay, self.parser = src, dst, delay, parser
        self.queue = collections.deque()  # (due, data); data None = the source closed
        self.closed = False


def serve(args):
    host, port = args.target.rsplit(":", 1)
    log = Log(args.log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.listen))
    listener.listen(64)
    print("ready", flush=True)
    # One thread and select(), whose timeout is in microseconds: handing chunks between
    # threads cost more than the delays measured on a busy machine.
    pipes = {}  # source socket -> Pipe
    number = 0
    up, down = args.up / 1000.0, args.down / 1000.0

    def close(pipe):
        pipe.closed = True
        pipes.pop(pipe.src, None)
        try:
            pipe.dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        if not any(p.dst is pipe.src for p in pipes.values()):
            for s in (pipe.src, pipe.dst):
                if not any(p.src is s or p.dst is s for p in pipes.values()):
                    s.close()

    while True:
        now = time.perf_counter()
        timeout = None
        for pipe in list(pipes.values()):
            while pipe.queue and pipe.queue[0][0] <= now:
                _, data = pipe.queue.popleft()
                if data is None:
                    close(pipe)
                    break
                try:
                    pipe.dst.sendall(data)
                except OSError:
                    close(pipe)
                    break
            if pipe.queue:
                wait = pipe.queue[0][0] - now
                timeout = wait if timeout is None else min(timeout, wait)
        readers = [listener] + [s for s, p in pipes.items() if not (p.queue and p.queue[-1][1] is None)]
        ready, _, _ = select.select(readers, [], [], timeout)
        now = time.perf_counter()
        for s in ready:
            if s is listener:
                client, _ = listener.accept()
                try:
                    server = socket.create_connection((host, int(port)))
                except OSError:
                    client.close()
                    continue
                number += 1
                for c in (client, server):
                    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                pipes[client] = Pipe(client, server, up, FrontendParser(number, log))
                pipes[server] = Pipe(server, client, down, None)
                continue
            pipe = pipes.get(s)
            if pipe is None:
                continue
            try:
                data = s.recv(1 << 16)
            except OSError:
                data = b""
            if data and pipe.parser:
                pipe.parser.feed(data)
            if data and pipe.delay <= 0 and not pipe.queue:
                try:
                    pipe.dst.sendall(data)
                except OSError:
                    close(pipe)
                continue
            pipe.queue.append((now + pipe.delay, data or None))


def summary(path, at_least):
    """Statements run at least at_least times on one connection, with their counts."""
    prepared = {}  # (conn, name) -> text
    counts = collections.Counter()
    trips = collections.Counter()
    pattern_prepare = re.compile(r"^PREPARE (\S+) AS (.*)$", re.S)
    pattern_execute = re.compile(r"^EXECUTE (\S+) \(")
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split(" ", 3)
            if len(parts) < 3:
                continue
            conn, kind = parts[1], parts[2]
            text = parts[3] if len(parts) > 3 else ""
            if kind == "sync":
                trips[conn] += 1
                continue
            if kind == "query":
                m = pattern_prepare.match(text)
                if m:
                    prepared[(conn, m.group(1))] = m.group(2)
                    continue
                m = pattern_execute.match(text)
                if m:
                    text = prepared.get((conn, m.group(1)), text)
            elif kind == "execute":
                pass
            else:
                continue
            # Statements that differ only in their values are the same statement.
            text = re.sub(r"'(?:[^']|'')*'", "'?'", text)
            text = re.sub(r"\b\d+(?:\.\d+)?\b", "N", text)
            counts[(conn, re.sub(r"\s+", " ", text)[:300])] += 1
    for conn in sorted(trips, key=lambda c: int(c[1:])):
        print(f"{conn}: {trips[conn]} round trips")
        for (c, text), n in counts.most_common():
            if c == conn and n >= at_least:
                print(f"  {n:6d}  {text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--summary", help="a log written with --log, to summarize")
    parser.add_argument("--at-least", type=int, default=20)
    parser.add_argument("--listen", type=int)
    parser.add_argument("--target")
    parser.add_argument("--up", type=float, default=0.0, help="ms added client to server")
    parser.add_argument("--down", type=float, default=0.0, help="ms added server to client")
    parser.add_argument("--log", help="file for the statements the client sends")
    args = parser.parse_args()
    if args.summary:
        summary(args.summary, args.at_least)
        return 0
    if args.listen is None or not args.target:
        parser.error("--listen and --target are needed")
    try:
        serve(args)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
