#!/usr/bin/python3
"""Clients that hold on to the page: some connect and send nothing, some
trickle a header byte every few seconds and never end it (with --tls, after
a whole handshake). Among them,
ordinary requests are made one after the other. Prints one line of JSON:
  answered, statuses  the ordinary requests and what they got
  median_ms, max_ms   how long they took, connect to the whole answer
  holders, let_go     the holding connections, and those the server closed
  not_connected       those that could not connect within 5 s
  longest_held_s      the longest a holding connection stayed open
  stop_s              with --stop PID: from SIGTERM to that process's end,
                      with a fresh set of holders open (then none is let go)
usage: slow-clients.py PORT [--silent N] [--trickle N] [--requests N]
                            [--path PATH] [--tls CAFILE] [--user USER:PASSWORD]
                            [--bound SECONDS] [--stop PID]"""
import argparse
import base64
import http.client
import json
import os
import selectors
import signal
import socket
import ssl
import statistics
import threading
import time

arguments = argparse.ArgumentParser()
arguments.add_argument("port", type=int)
arguments.add_argument("--silent", type=int, default=200)
arguments.add_argument("--trickle", type=int, default=200)
arguments.add_argument("--requests", type=int, default=25)
arguments.add_argument("--path", default="/api/meters")
arguments.add_argument("--tls")
arguments.add_argument("--user")
arguments.add_argument("--bound", type=float, default=40.0)
arguments.add_argument("--stop", type=int)
options = arguments.parse_args()
HOST = "127.0.0.1"


class Holders:
    """The holding connections, watched in one thread: a trickler sends its
    next byte every 2 s; a close by the server is noted with its time."""

    def __init__(self, silent, trickle):
        self.selector = selectors.DefaultSelector()
        self.open = {}  # socket -> [start, next byte due or None]
        self.held = []  # seconds each closed one was open
        self.lock = threading.Lock()
        self.done = threading.Event()
        # All connections are begun at once and given 5 s together: a server
        # that stops accepting them leaves some unmade.
        self.failed = 0
        waiting = []
        for n in range(silent + trickle):
            sock = socket.socket()
            sock.setblocking(False)
            sock.connect_ex((HOST, options.port))
            waiting.append((sock, n >= silent))
        connecting = selectors.DefaultSelector()
        for sock, trickles in waiting:
            connecting.register(sock, selectors.EVENT_WRITE, trickles)
        made = []
        end = time.monotonic() + 5
        while connecting.get_map() and time.monotonic() < end:
            for key, _ in connecting.select(timeout=max(0.0, end - time.monotonic())):
                connecting.unregister(key.fileobj)
                if key.fileobj.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                    made.append((key.fileobj, key.data))
                else:
                    key.fileobj.close()
                    self.failed += 1
        for key in list(connecting.get_map().values()):
            key.fileobj.close()
            self.failed += 1
        for sock, trickles in made:
            if options.tls and trickles:  # through the handshake, then slow inside it
                try:
                    sock.setblocking(True)
                    sock.settimeout(5)
                    sock = tls_context().wrap_socket(sock)
                except OSError:
                    self.failed += 1
                    continue
            sock.setblocking(False)
            now = time.monotonic()
            if trickles:
                sock.send(b"GET " + options.path.encode() + b" HTTP/1.1\r\nX-Slow: ")
            self.open[sock] = [now, now + 2 if trickles else None]
            self.selector.register(sock, selectors.EVENT_READ)
        self.count = len(self.open)
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while not self.done.is_set():
            with self.lock:
                if not self.open:
                    return
            for key, _ in self.selector.select(timeout=0.2):
                sock = key.fileobj
                try:
                    data = sock.recv(4096)
                except (BlockingIOError, InterruptedError, ssl.SSLWantReadError, ssl.SSLWantWriteError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    self.close(sock)
            now = time.monotonic()
            with self.lock:
                due = [s for s, (_, next_byte) in self.open.items() if next_byte and next_byte <= now]
            for sock in due:
                try:
                    sock.send(b"a")
                    self.open[sock][1] = now + 2
                except (BlockingIOError, ssl.SSLWantReadError, ssl.SSLWantWriteError):
                    pass
                except OSError:
                    self.close(sock)

    def close(self, sock):
        with self.lock:
            start, _ = self.open.pop(sock)
            self.held.append(time.monotonic() - start)
        self.selector.unregister(sock)
        sock.close()

    def wait_let_go(self, bound):
        end = time.monotonic() + bound
        while time.monotonic() < end:
            with self.lock:
                if not self.open:
                    break
            time.sleep(0.1)
        self.done.set()
        self.thread.join()
        for sock in list(self.open):
            sock.close()
        return len(self.held), max(self.held + [time.monotonic() - s for s, _ in self.open.values()], default=0)


def tls_context():
    context = ssl.create_default_context(cafile=options.tls)
    context.check_hostname = False
    return context


def request():
    headers = {}
    if options.user:
        headers["Authorization"] = "Basic " + base64.b64encode(options.user.encode()).decode()
    if options.tls:
        connection = http.client.HTTPSConnection(HOST, options.port, timeout=20, context=tls_context())
    else:
        connection = http.client.HTTPConnection(HOST, options.port, timeout=20)
    start = time.monotonic()
    try:
        connection.request("GET", options.path, headers=headers)
        answer = connection.getresponse()
        answer.read()
        status = answer.status
    except OSError as error:
        status = type(error).__name__
    finally:
        connection.close()
    return status, (time.monotonic() - start) * 1000


result = {}
holders = Holders(options.silent, options.trickle)
statuses, took = [], []
for _ in range(options.requests):
    status, ms = request()
    statuses.append(status)
    took.append(ms)
    time.sleep(0.2)
let_go, longest = holders.wait_let_go(options.bound)
result.update(answered=sum(1 for s in statuses if s == 200), statuses=sorted(set(map(str, statuses))),
              median_ms=round(statistics.median(took), 1), max_ms=round(max(took), 1),
              holders=holders.count, not_connected=holders.failed, let_go=let_go,
              longest_held_s=round(longest, 1))

if options.stop:
    holders = Holders(options.silent, options.trickle)
    start = time.monotonic()
    os.kill(options.stop, signal.SIGTERM)

    def ended():
        try:
            with open(f"/proc/{options.stop}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
        except FileNotFoundError:
            return True

    while not ended() and time.monotonic() - start < 30:
        time.sleep(0.01)
    result["stop_s"] = round(time.monotonic() - start, 2)
    holders.wait_let_go(0)

print(json.dumps(result))
