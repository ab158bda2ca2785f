#!/usr/bin/env python3
"""Reads a 3mv file on its own (no FFmpeg): the header, the key-frame index and every packet.

    read3mv.py FILE           prints the header, the index and one line per packet as JSON
    read3mv.py --check FILE   also checks that each index entry lands on a video packet whose
                              running time equals the entry's time; exit 1 when one does not

Packet lines carry offset, kind, duration (ms), size, the running time of their stream (ms)
and the FNV-1a 64 hash of the payload, so another reader's view can be compared line by line.
"""
import json
import struct
import sys

HEADER_FIELDS = ("header_size", "bit_rate", "duration", "video_type", "frame_rate", "width",
                 "height", "audio_type", "channels", "sample_rate", "bits_per_sample",
                 "version", "index_length")


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 32:
        raise ValueError("shorter than a header")
    values = struct.unpack_from("<HHIHHHHHHHHHH", data, 0)
    header = dict(zip(HEADER_FIELDS, values))
    if header["header_size"] != 32:
        raise ValueError("header size %d" % header["header_size"])
    if header["version"] == 1:
        room, start = header["index_length"], 32 + 8 * header["index_length"]
    elif header["version"] == 0:
        room, start = 124, 1024
    else:
        raise ValueError("version %d" % header["version"])
    header["data_start"] = start
    index = []
    for i in range(room):
        time, offset = struct.unpack_from("<II", data, 32 + 8 * i)
        if time == 0 and offset == 0:
            break
        index.append({"time": time, "offset": offset})
    packets = []
    running = {1: 0, 2: 0}
    pos = start
    while pos + 6 <= len(data):
        size, kind = struct.unpack_from("<HB", data, pos)
        duration = data[pos + 3] | data[pos + 4] << 8 | data[pos + 5] << 16
        payload = data[pos + 6:pos + 6 + size]
        if len(payload) < size:
            break
        packets.append({"offset": pos, "kind": kind, "duration": duration, "size": size,
                        "time": running.get(kind, 0), "hash": "%016x" % fnv1a(payload)})
        running[kind] = running.get(kind, 0) + duration
        pos += 6 + size
    return header, index, packets


def check(index, packets):
    by_offset = {p["offset"]: p for p in packets}
    faults = []
    for i, e in enumerate(index):
        p = by_offset.get(e["offset"])
        if p is None:
            faults.append("entry %d: offset %d is not a packet" % (i, e["offset"]))
        elif p["kind"] != 1:
            faults.append("entry %d: packet of kind %d" % (i, p["kind"]))
        elif p["time"] != e["time"]:
            faults.append("entry %d: time %d, packet at %d" % (i, e["time"], p["time"]))
    return faults


def main(argv):
    args = [a for a in argv[1:] if a != "--check"]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        header, index, packets = read(args[0])
    except (OSError, ValueError, struct.error) as e:
        print("read3mv: %s" % e, file=sys.stderr)
        return 1
    print(json.dumps({"header": header, "index": index}))
    for p in packets:
        print(json.dumps(p))
    if "--check" in argv:
        faults = check(index, packets)
        for f in faults:
            print("read3mv: " + f, file=sys.stderr)
        return 1 if faults else 0
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
