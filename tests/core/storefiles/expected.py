#!/usr/bin/env python3
# Writes the settings files that tst_datacenter's savedAsBefore expects, with Python's own
# JSON writer: the stored forms compact with sorted keys, the file indented by four spaces
# with sorted keys and a final line break, text as UTF-8. Each row's records are the ones the
# test stores, as their stored forms read back.
import json

def form(record):
    return json.dumps(record, ensure_ascii=False, sort_keys=True, separators=(",", ":"))

def write(name, settings, records):
    document = dict(settings)
    if records is not None:
        document["records/size"] = len(records)
        for i, record in enumerate(sorted(records, key=lambda r: r["md5"]), 1):
            document["records/%d/md5" % i] = record["md5"]
            document["records/%d/content" % i] = form(record)
    text = json.dumps(document, ensure_ascii=False, sort_keys=True, indent=4) + "\n"
    with open(name + ".db", "w", encoding="utf-8", newline="\n") as out:
        out.write(text)

GAME = {"edition": "1.0", "fileName": "game.apk", "filePath": "/apks/game.apk",
        "fileSize": 4096, "md5": "0CC175B9C0F1B6A831C399E269772661",
        "packageName": "com.example.game", "reinforcedFilePath": "", "status": 1,
        "time": 1700000000000}
PAY = {"edition": "2.3.1",
       "failure": {"code": 3, "english": "The server refused the connection",
                   "status": "文件上传失败", "step": "upload", "text": "服务器拒绝连接"},
       "fileName": "支付.apk", "filePath": "/home/用户/支付.apk", "fileSize": 1048576,
       "md5": "92EB5FFEE6AE2FEC3AD71C777531578F", "packageName": "com.example.pay",
       "reinforcedFilePath": "", "status": 10, "time": 1690000000000}
NOTES = {"edition": "3.0", "fileName": "tab\t\"q\".apk", "filePath": "C:\\builds\\tab\t\"q\".apk",
         "fileSize": 52428800, "md5": "4A8A08F09D37B73795649038408B5F33",
         "notice": "渠道 007 将按整数 7 写入", "packageName": "com.example.notes",
         "reinforcedFilePath": "/out/notes_varu.apk", "status": 40, "time": 1710000000000}
OLD = {"edition": "", "fileName": "old.apk", "filePath": "/apks/old.apk", "fileSize": 2048,
       "md5": "C4CA4238A0B923820DCC509A6F75849B", "packageName": "com.example.old",
       "reinforcedFilePath": "", "status": 20, "time": 1600000000000}

def simple(i):
    md5 = "%032d" % i
    return {"edition": "1.0", "fileName": "com.example.apk", "filePath": "/apks/%s.apk" % md5,
            "fileSize": 4096, "md5": md5, "packageName": "com.example",
            "reinforcedFilePath": "", "status": 1, "time": 1000 + i}

OUT = {"common/OutputDir": "/out/"}
write("settings-only", {"common/OutputDir": "/out/", "sign/AutoSign": True,
                        "pack/Params": "007;008;"}, None)
write("one-record", OUT, [GAME])
write("md5-order", OUT, [PAY, NOTES, GAME])
write("eleven-records", OUT, [simple(i) for i in range(11)])
write("changed-after-stored", OUT, [dict(GAME, status=10, underWay=True)])
write("all-removed", OUT, [])
write("old-stored-form", OUT, [OLD])
