#!/usr/bin/env python3
"""A TCP proxy that delays each direction, to measure the program against a database server
across a network. Every chunk read is forwarded once its delay has passed, in order, so the
proxy adds latency without limiting throughput.

  latency_proxy.py --listen PORT --target HOST:PORT [--up MS] [--down MS] [--log FILE]

--up delays client to server, --down server to client (both 0 by default). --log writes one line
per statement the client sends on the PostgreSQL protocol (simple query, or execute of a
prepared statement with its text) and one "sync" line per round trip, so a window that issues
a statement per row shows up. The proxy runs until it is killed; it prints "ready" once it
listens.
"""

import argparse
import collections
import socket
import struct
import sys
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


def pump(src, dst, delay, parser, done):
    """Reads from src; a writer thread sends each chunk to dst when its time has come."""
    queue = collections.deque()
    ready = threading.Condition()
    closed = [False]

    def writer():
        try:
            while True:
                with ready:
                    while not queue:
                        if closed[0]:
                            return
                        ready.wait()
                    due, data = queue.popleft()
                wait = due - time.perf_counter()
                if wait > 0:
                    time.sleep(wait)
                if data is None:
                    return
                dst.sendall(data)
        except OSError:
            pass
        finally:
            try:
                dst.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    thread = threading.Thread(target=writer, daemon=True)
    thread.start()
    try:
        while True:
            data = src.recv(1 << 16)
            if not data:
                break
            if parser:
                parser.feed(data)
            with ready:
                queue.append((time.perf_counter() + delay, data))
                ready.notify()
    except OSError:
        pass
    with ready:
        queue.append((time.perf_counter() + delay, None))
        closed[0] = True
        ready.notify()
    thread.join()
    done()


def serve(args):
    host, port = args.target.rsplit(":", 1)
    log = Log(args.log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.listen))
    listener.listen(64)
    print("ready", flush=True)
    number = 0
    while True:
        client, _ = listener.accept()
        try:
            server = socket.create_connection((host, int(port)))
        except OSError:
            client.close()
            continue
        number += 1
        for s in (client, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        left = [2]
        lock = threading.Lock()

        def done(client=client, server=server, left=left, lock=lock):
            with lock:
                left[0] -= 1
                if left[0] == 0:
                    client.close()
                    server.close()

        parser = FrontendParser(number, log)
        threading.Thread(
            target=pump, args=(client, server, args.up / 1000.0, parser, done), daemon=True
        ).start()
        threading.Thread(
            target=pump, args=(server, client, args.down / 1000.0, None, done), daemon=True
        ).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--up", type=float, default=0.0, help="ms added client to server")
    parser.add_argument("--down", type=float, default=0.0, help="ms added server to client")
    parser.add_argument("--log", help="file for the statements the client sends")
    args = parser.parse_args()
    try:
        serve(args)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
