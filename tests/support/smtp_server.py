#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for the tests (Debian's python3-aiosmtpd; run it with
/usr/bin/python3, whose packages it needs).

Usage: smtp_server.py --dir DIR [--port N] [--cert PEM --key PEM [--require-starttls]]
                      [--user NAME --password TEXT] [--refuse ADDRESS=CODE[:TIMES]]...
                      [--mode smtp|silent|drop|garbage]

It binds 127.0.0.1 (port 0 picks a free one) and prints "READY <port>" on stdout when it
accepts connections. Each accepted message goes into the Maildir DIR/Maildir exactly as
received (after dot-unstuffing), and one JSON line per message is appended to
DIR/messages.jsonl: {"from": ..., "to": [...], "file": <path inside DIR>}, in arrival order.
DIR/stats.json holds {"connections", "logins", "logins_tls", "messages"}, rewritten after
each change. --refuse answers RCPT TO of ADDRESS with CODE (450, 550, ...), the first TIMES
times only when TIMES is given. Modes other than smtp are broken servers: "silent" accepts
connections and never answers, "drop" speaks SMTP until DATA and then drops the connection in
the middle of the message, "garbage" answers every line with text that is not SMTP.
The server stops on SIGTERM or when its standard input closes.
"""

import argparse
import asyncio
import json
import logging
import mailbox
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class State:
    def __init__(self, directory):
        self.directory = directory
        self.stats = {"connections": 0, "logins": 0, "logins_tls": 0, "messages": 0}
        self.maildir = mailbox.Maildir(os.path.join(directory, "Maildir"), create=True)
        self.refusals = {}
        self.write_stats()

    def write_stats(self):
        path = os.path.join(self.directory, "stats.json")
        with open(path + ".tmp", "w") as f:
            json.dump(self.stats, f)
        os.replace(path + ".tmp", path)

    def count(self, key):
        self.stats[key] += 1
        self.write_stats()


class Handler:
    def __init__(self, state):
        self.state = state

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        refusal = self.state.refusals.get(address.lower())
        if refusal is not None:
            code, times = refusal
            if times is None or times > 0:
                if times is not None:
                    self.state.refusals[address.lower()] = (code, times - 1)
                text = "try again later" if code < 500 else "recipient refused"
                return f"{code} {code // 100}.1.1 <{address}> {text}"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        key = self.state.maildir.add(envelope.original_content)
        sub = "new"
        record = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
                  "file": os.path.join("Maildir", sub, key)}
        with open(os.path.join(self.state.directory, "messages.jsonl"), "a") as f:
            f.write(json.dumps(record) + "\n")
        self.state.count("messages")
        return "250 Message accepted for delivery"


def make_authenticator(state, user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        if ok:
            state.stats["logins"] += 1
            if session.ssl is not None:
                state.stats["logins_tls"] += 1
            state.write_stats()
        return AuthResult(success=ok, handled=False)
    return authenticate


async def broken_server(mode, reader, writer):
    try:
        if mode == "silent":
            await reader.read()  # never answers; waits until the client gives up
            return
        if mode == "garbage":
            writer.write(b"HELLO THERE, THIS IS NOT SMTP\r\n")
            await writer.drain()
            while await reader.readline():
                writer.write(b"?? what ??\r\n")
                await writer.drain()
            return
        # "drop": a plain exchange until the message is under way, then the line goes dead.
        writer.write(b"220 localhost ESMTP\r\n")
        await writer.drain()
        while True:
            line = await reader.readline()
            if not line:
                return
            command = line.strip().upper()
            if command.startswith(b"EHLO") or command.startswith(b"HELO"):
                writer.write(b"250 localhost\r\n")
            elif command == b"DATA":
                writer.write(b"354 End data with <CR><LF>.<CR><LF>\r\n")
                await writer.drain()
                await reader.read(10)
                writer.transport.abort()
                return
            elif command == b"QUIT":
                writer.write(b"221 Bye\r\n")
                await writer.drain()
                return
            else:
                writer.write(b"250 OK\r\n")
            await writer.drain()
    finally:
        writer.close()


async def main():
    # Failed handshakes and refused logins are what some tests want: keep stderr quiet.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--require-starttls", action="store_true")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--mode", default="smtp", choices=["smtp", "silent", "drop", "garbage"])
    args = parser.parse_args()

    state = State(args.dir)
    for item in args.refuse:
        address, _, rule = item.rpartition("=")
        code, _, times = rule.partition(":")
        state.refusals[address.lower()] = (int(code), int(times) if times else None)

    loop = asyncio.get_running_loop()
    if args.mode == "smtp":
        tls = None
        if args.cert:
            tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            tls.load_cert_chain(args.cert, args.key)
        kwargs = {"tls_context": tls, "require_starttls": bool(tls and args.require_starttls),
                  "hostname": "localhost"}
        if args.user:
            kwargs["authenticator"] = make_authenticator(state, args.user, args.password or "")
            kwargs["auth_required"] = True
            kwargs["auth_require_tls"] = True
        handler = Handler(state)

        def factory():
            state.count("connections")
            return SMTP(handler, **kwargs)
        server = await loop.create_server(factory, "127.0.0.1", args.port)
    else:
        async def on_client(reader, writer):
            state.count("connections")
            await broken_server(args.mode, reader, writer)
        server = await asyncio.start_server(on_client, "127.0.0.1", args.port)

    port = server.sockets[0].getsockname()[1]
    print(f"READY {port}", flush=True)

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not os.read(sys.stdin.fileno(), 1024) else None)
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
