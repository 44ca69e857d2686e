#!/usr/bin/env python3
"""Reads and writes signing-block channel entries independently of the program under test.

read APK            prints JSON: the block's offset and size, the entry IDs in order, and the
                    channel values of each format found
add APK OUT FMT CH  writes OUT: APK with one FMT entry (json, text or kv) holding CH and extra
                    k=v pairs from further arguments; --no-pad keeps the old padding entry and
                    does not pad again
same A B            compares every byte of A and B outside the signing block and the end
                    record's central-directory offset; prints "same" or where they differ
"""
import json
import struct
import sys
import zipfile  # noqa: F401  (the archive must still open as a ZIP)

MAGIC = b"APK Sig Block 42"
IDS = {"json": 0x71777777, "text": 0x881155FF, "kv": 0x7A786B21}
PADDING = 0x42726577
KV_MAGIC = b"Packer Ng Sig V2"


def layout(data):
    eocd = data.rfind(b"PK\x05\x06")
    cd_size, cd_offset = struct.unpack_from("<II", data, eocd + 12)
    if data[cd_offset - 16:cd_offset] != MAGIC:
        return None
    size = struct.unpack_from("<Q", data, cd_offset - 24)[0]
    start = cd_offset - size - 8
    assert struct.unpack_from("<Q", data, start)[0] == size
    pairs = []
    at = start + 8
    while at < cd_offset - 24:
        length, pid = struct.unpack_from("<QI", data, at)
        pairs.append((pid, data[at + 12:at + 8 + length]))
        at += 8 + length
    return {"start": start, "cd": cd_offset, "cd_size": cd_size, "eocd": eocd, "pairs": pairs}


def decode(fmt, value):
    if fmt == "json":
        return json.loads(value.decode("utf-8"))
    if fmt == "text":
        return value.decode("utf-8")
    assert value[:16] == KV_MAGIC
    n = struct.unpack_from("<i", value, 16)[0]
    assert struct.unpack_from("<i", value, 20 + n)[0] == n and len(value) == 24 + n
    out = {}
    for item in value[20:20 + n].decode("utf-8").split("\u2219"):
        if item:
            key, val = item.split("\u2218", 1)
            out[key] = val
    return out


def encode(fmt, channel, extras):
    if fmt == "json":
        return json.dumps(dict(extras, channel=channel)).encode("utf-8")
    if fmt == "text":
        return channel.encode("utf-8")
    payload = "CHANNEL\u2218" + channel + "\u2219"
    payload += "".join(k + "\u2218" + v + "\u2219" for k, v in extras.items())
    raw = payload.encode("utf-8")
    return KV_MAGIC + struct.pack("<i", len(raw)) + raw + struct.pack("<i", len(raw))


def read(path):
    data = open(path, "rb").read()
    zipfile.ZipFile(path).testzip()
    found = layout(data)
    if found is None:
        print(json.dumps({"block": False}))
        return
    result = {"block": True, "size": found["cd"] - found["start"],
              "ids": ["%08x" % pid for pid, _ in found["pairs"]]}
    for fmt, pid in IDS.items():
        for qid, value in found["pairs"]:
            if qid == pid:
                result[fmt] = decode(fmt, value)
    print(json.dumps(result, ensure_ascii=False, sort_keys=True))


def add(path, out, fmt, channel, rest):
    pad = "--no-pad" not in rest
    extras = dict(arg.split("=", 1) for arg in rest if "=" in arg)
    data = open(path, "rb").read()
    found = layout(data)
    pairs = [(pid, v) for pid, v in found["pairs"] if not (pad and pid == PADDING)]
    pairs = [(pid, v) for pid, v in pairs if pid != IDS[fmt]] + [(IDS[fmt], encode(fmt, channel, extras))]
    body = b"".join(struct.pack("<QI", len(v) + 4, pid) + v for pid, v in pairs)
    if pad:
        total = 8 + len(body) + 12 + 8 + 16
        body += struct.pack("<QI", 4 + (-total) % 4096, PADDING) + bytes((-total) % 4096)
    size = len(body) + 24
    block = struct.pack("<Q", size) + body + struct.pack("<Q", size) + MAGIC
    eocd = bytearray(data[found["eocd"]:])
    struct.pack_into("<I", eocd, 16, found["start"] + len(block))
    open(out, "wb").write(data[:found["start"]] + block + data[found["cd"]:found["eocd"]] + eocd)


def same(a_path, b_path):
    a, b = open(a_path, "rb").read(), open(b_path, "rb").read()
    la, lb = layout(a), layout(b)
    parts = [("entries", a[:la["start"]], b[:lb["start"]]),
             ("central directory", a[la["cd"]:la["eocd"]], b[lb["cd"]:lb["eocd"]]),
             ("end record", a[la["eocd"]:la["eocd"] + 16] + a[la["eocd"] + 20:],
              b[lb["eocd"]:lb["eocd"] + 16] + b[lb["eocd"] + 20:])]
    for name, x, y in parts:
        if x != y:
            print("differ in the " + name)
            return
    print("same")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "read":
        read(sys.argv[2])
    elif command == "add":
        add(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    else:
        same(sys.argv[2], sys.argv[3])
