#!/usr/bin/env python3
"""A loopback HTTP proxy between the program and the lesson service that can break package
downloads or fall silent. Every request goes upstream on a connection of its own; the answer comes back as it
is, except for the package files (/quillon/courseware/file/...), which follow the mode:

  pass   forwarded whole
  cut    the head and half the body, then both connections close
  cut-unframed
         the same without the Content-Length line, so the early end looks like the end; the
         request goes up without Range and If-Range, so a kept partial file is not continued
         (whose 206 would tell its end) and the whole file is sent from the start
  stall  the head and half the body, then nothing more until the program goes away

and in mode "hang" no request at all is answered: the connection stays open and silent.

  fault_proxy.py CONTROL_DIR

CONTROL_DIR/upstream holds the service's host:port and CONTROL_DIR/mode the mode; both are
read at every request, so a test switches them between runs. Prints "proxy listening on
http://127.0.0.1:PORT" first, then one line per package request,
"proxy package PATH mode=MODE sent=BYTES of=LENGTH" ("proxy package PATH mode=pass", with
" continued" when it asked for the rest of a file), and per unanswered request,
"proxy hang PATH" (paths without their query strings).
"""
import os
import select
import socket
import sys
import threading

PACKAGE_PREFIX = b"/quillon/courseware/file/"


def read_setting(folder, name, default):
    try:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            return f.read().strip() or default
    except OSError:
        return default


def read_head(sock, buffer):
    """Reads up to the end of an HTTP head; returns (head, rest) or (None, b"") at EOF."""
    while b"\r\n\r\n" not in buffer:
        chunk = sock.recv(65536)
        if not chunk:
            return None, b""
        buffer += chunk
    end = buffer.index(b"\r\n\r\n") + 4
    return buffer[:end], buffer[end:]


def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip())
    return None


def without_headers(head, names):
    """The head without the header lines of these (lower-case) names."""
    lines = [line for line in head.split(b"\r\n")[:-2] if line.partition(b":")[0].strip().lower() not in names]
    return b"\r\n".join(lines) + b"\r\n\r\n"


def close_request(head):
    """The request head with "Connection: close", so the service ends the answer by closing."""
    return without_headers(head, (b"connection", b"keep-alive"))[:-2] + b"Connection: close\r\n\r\n"


def relay_all(source, target):
    while True:
        chunk = source.recv(65536)
        if not chunk:
            return
        target.sendall(chunk)


def wait_until_closed(sock):
    """Blocks until the peer closes (or resets) the connection, sending nothing."""
    while True:
        readable, _, _ = select.select([sock], [], [], 1.0)
        if readable:
            try:
                if not sock.recv(65536):
                    return
            except OSError:
                return


def serve(client, folder):
    upstream = None
    try:
        head, rest = read_head(client, b"")
        if head is None:
            return
        # The path alone: a query string may carry account data, which stays out of the log.
        path = (head.split(b" ", 2)[1] if head.count(b" ") >= 2 else b"").split(b"?")[0]
        length = content_length(head) or 0
        while len(rest) < length:
            chunk = client.recv(65536)
            if not chunk:
                return
            rest += chunk
        mode = read_setting(folder, "mode", "pass")
        if mode == "hang":
            print(f"proxy hang {path.decode()}", flush=True)
            wait_until_closed(client)
            return
        host, _, port = read_setting(folder, "upstream", "").rpartition(":")
        upstream = socket.create_connection((host, int(port)), timeout=30)
        upstream.settimeout(None)
        if mode == "cut-unframed" and path.startswith(PACKAGE_PREFIX):
            head = without_headers(head, (b"range", b"if-range"))
        upstream.sendall(close_request(head) + rest)
        if not path.startswith(PACKAGE_PREFIX) or mode == "pass":
            relay_all(upstream, client)
            if path.startswith(PACKAGE_PREFIX):
                continued = " continued" if b"\r\nrange:" in head.lower() else ""
                print(f"proxy package {path.decode()} mode=pass{continued}", flush=True)
            return
        answer_head, body = read_head(upstream, b"")
        if answer_head is None:
            return
        total = content_length(answer_head) or 0
        half = total // 2
        while len(body) < half:
            chunk = upstream.recv(65536)
            if not chunk:
                break
            body += chunk
        if mode == "cut-unframed":
            answer_head = without_headers(answer_head, (b"content-length",))
        client.sendall(answer_head + body[:half])
        print(f"proxy package {path.decode()} mode={mode} sent={min(half, len(body))} of={total}", flush=True)
        if mode == "stall":
            wait_until_closed(client)
    except (OSError, ValueError) as error:
        print(f"proxy error {error}", flush=True)
    finally:
        for sock in (upstream, client):
            if sock is not None:
                try:
                    sock.close()
                except OSError:
                    pass


def main():
    folder = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(f"proxy listening on http://127.0.0.1:{listener.getsockname()[1]}", flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, folder), daemon=True).start()


if __name__ == "__main__":
    main()
