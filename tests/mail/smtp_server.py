"""A real SMTP server for the mail tests, on aiosmtpd.

Every message it accepts is stored in --dir as N.eml (the raw message) and N.json (envelope,
headers as Python's own mail parser decodes them, its defects, and each attachment saved as
N-K.bin), each written to a temporary name first. It prints "ready PORT" once it listens.

Modes: plain; starttls (TLS required before MAIL, --cert/--key); auth (LOGIN/PLAIN over
STARTTLS, --user/--password); refuse (every RCPT gets 550); hang (the first DATA is never
answered, later ones are stored); drop (the first DATA is read whole, its Message-ID noted in
dropped.json, and the connection closed without an answer; later ones are stored).
In every mode --refuse-rcpt LOCAL refuses recipients whose local part is LOCAL for good (550),
and --final-delay SECONDS holds each final answer to DATA back that long.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Store:
    def __init__(self, directory, mode, refuse_rcpt, final_delay):
        self.directory = directory
        self.mode = mode
        self.refuse_rcpt = refuse_rcpt
        self.final_delay = final_delay
        # A server started again in the same directory goes on counting.
        self.count = len([n for n in os.listdir(directory)
                          if n.endswith(".json") and n[:-5].isdigit()])
        self.hung = False

    def _write(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.mode == "refuse":
            return "550 5.1.1 Mailbox unavailable"
        if self.refuse_rcpt and address.split("@")[0] == self.refuse_rcpt:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "hang" and not self.hung:
            self.hung = True
            self._write("hung.marker", b"")
            await asyncio.sleep(3600)
            return "451 gave up"
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        if self.mode == "drop" and not self.hung:
            self.hung = True
            self._write("dropped.json", json.dumps(
                {"message_id": str(message["message-id"]), "rcpt_tos": envelope.rcpt_tos}).encode())
            server.transport.abort()
            return "451 dropped"
        if self.final_delay:
            await asyncio.sleep(self.final_delay)
        self.count += 1
        n = self.count
        attachments = []
        for k, part in enumerate(message.iter_attachments(), start=1):
            name = "%d-%d.bin" % (n, k)
            self._write(name, part.get_payload(decode=True))
            attachments.append({"filename": part.get_filename(),
                                "content_type": part.get_content_type(), "file": name})
        body = message.get_body(preferencelist=("plain",))
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "subject": str(message["subject"]),
            "from": str(message["from"]),
            "to": str(message["to"]),
            "message_id": str(message["message-id"]),
            "date": str(message["date"]),
            "body": body.get_content() if body is not None else "",
            "defects": [type(d).__name__ for d in message.defects] +
                       [type(d).__name__ for p in message.walk() for d in p.defects],
            "attachments": attachments,
            "authenticated": bool(getattr(session, "authenticated", False)),
            "tls": session.ssl is not None,
        }
        # The raw message first: the summary tells the test that a message is complete.
        self._write("%d.eml" % n, raw)
        self._write("%d.json" % n, json.dumps(summary).encode())
        return "250 2.0.0 Message accepted for delivery"


class Authenticator:
    def __init__(self, user, password):
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and auth_data.login == self.user \
                and auth_data.password == self.password:
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--mode", default="plain",
                        choices=["plain", "starttls", "auth", "refuse", "hang", "drop"])
    parser.add_argument("--refuse-rcpt", default="")
    parser.add_argument("--final-delay", type=float, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    args = parser.parse_args()

    kwargs = {}
    if args.mode in ("starttls", "auth"):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        kwargs["tls_context"] = context
        kwargs["require_starttls"] = True
    if args.mode == "auth":
        kwargs["authenticator"] = Authenticator(args.user, args.password)
        kwargs["auth_required"] = True
    controller = Controller(Store(args.dir, args.mode, args.refuse_rcpt, args.final_delay), hostname="127.0.0.1", port=args.port,
                            server_hostname="mail.test", ready_timeout=30, **kwargs)
    controller.start()
    print("ready %d" % args.port, flush=True)
    try:
        sys.stdin.read()  # until the test closes our input or ends us
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
