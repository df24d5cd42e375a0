#!/usr/bin/env python3
"""Writes "scanText" request lines for karvelon-bridge: the input text cut
into pieces of about SIZE bytes on character boundaries, one compact JSON
request per piece (UTF-8 kept as is, so only the characters JSON must escape
are escaped).

usage: bridge_richieste.py INPUT OUTPUT [SIZE] [--no-escapes]

--no-escapes replaces line feeds, tabs, quotation marks and backslashes by
spaces first, so that no request carries an escape.
"""
import json
import sys


def main() -> int:
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    no_escapes = "--no-escapes" in sys.argv[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    size = int(args[2]) if len(args) > 2 else 4096
    data = open(args[0], "rb").read()
    if no_escapes:
        data = bytes(b if b >= 0x20 and b not in (0x22, 0x5C) else 0x20 for b in data)
    with open(args[1], "w", encoding="utf-8", newline="\n") as out:
        start, n = 0, 0
        while start < len(data):
            end = min(start + size, len(data))
            while end < len(data) and (data[end] & 0xC0) == 0x80:
                end -= 1
            text = data[start:end].decode("utf-8")
            n += 1
            request = {"protocolVersion": 1, "operazione": "scanText", "testo": text,
                       "correlationId": f"r-{n}"}
            out.write(json.dumps(request, ensure_ascii=False, separators=(",", ":")) + "\n")
            start = end
    return 0


if __name__ == "__main__":
    sys.exit(main())
