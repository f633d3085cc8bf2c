#!/usr/bin/env python3
"""Reads one RFC 5322 message with Python's standard mail parser and prints what a mail reader
shows of it as JSON: the sender's display name and address, the recipient, the subject, the
plain text body (line ends as LF) and the attachments' names and sizes."""
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
sender = message["From"].addresses[0]
body = message.get_body(preferencelist=("plain",))
attachments = [
    {"name": part.get_filename(), "size": len(part.get_content())}
    for part in message.iter_attachments()
]
json.dump(
    {
        "fromName": sender.display_name,
        "fromAddress": sender.addr_spec,
        "to": str(message["To"]),
        "subject": str(message["Subject"]),
        "text": body.get_content().replace("\r\n", "\n") if body else None,
        "transferEncoding": body["Content-Transfer-Encoding"] if body else None,
        "attachments": attachments,
    },
    sys.stdout,
    ensure_ascii=False,
)
