#!/usr/bin/env python3
# Seeds for item_file_fuzz, written by Python's plistlib (an independent writer): item files
# and completed lists, valid ones and ones naming places the queue must refuse.
import hashlib, os, plistlib, sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def item(url, sub="books", status=4, **over):
    ext = url.rsplit("/", 1)[-1].rsplit(".", 1)[-1].lower() if "." in url.rsplit("/", 1)[-1] else ""
    name = hashlib.md5(url.encode()).hexdigest().upper()
    if ext in ("ktvf", "epub", "pdf", "txt", "jpg", "jpeg", "png"):
        name += "." + ext
    d = {"fileID": hashlib.md5(name.encode()).hexdigest().upper(), "fileName": name,
         "fileType": ext, "fileSize": "1000", "receiveSize": "10", "time": "12-14 02:00:00",
         "fileURL": url, "targetPath": "@CACHES@/%s/%s" % (sub, name),
         "tempPath": "@CACHES@/dmtmp/" + name, "fileCoverImagePath": "",
         "dlCompleteTime": "", "dlstatus": status}
    d.update(over)
    return d

seeds = {
    "paused.plist": item("http://h/a/book.epub"),
    "done.plist": item("https://h/b/cover.jpg", status=7, dlCompleteTime="12-14 02:10:00"),
    "no_ext.plist": item("http://h/get?id=1"),
    "climb.plist": item("http://h/c.pdf", targetPath="@CACHES@/../x"),
    "dotdot.plist": item("http://h/d.txt", tempPath="../x"),
    "ftp.plist": item("ftp://h/e.epub"),
    "bad_status.plist": item("http://h/f.epub", status=42),
    "list.plist": [item("http://h/g.epub", status=7), item("http://h/h.png", status=7)],
    "empty_list.plist": [],
}
for name, value in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        plistlib.dump(value, f, sort_keys=False)
with open(os.path.join(out, "cut.plist"), "wb") as f:
    f.write(plistlib.dumps(item("http://h/i.epub"))[:200])
