#!/usr/bin/env python3
"""Reads a Flivoer file's header and frame-size table on its own and prints
what the analyser's Copy Values gives, then "Averages" and the one-second
average of every frame, in bytes per second or (--per-frame) per frame.
With --axis it prints the Y-axis end for the 2x line and the largest value.
Exit status 1 for a file the analyser must refuse."""
import math
import struct
import sys

args = sys.argv[1:]
per_frame = "--per-frame" in args
axis = "--axis" in args
name = [a for a in args if not a.startswith("--")][0]
data = open(name, "rb").read()
if len(data) < 20 or data[:4] != b"FVO2":
    sys.exit(1)
count, code = struct.unpack_from("<Ii", data, 12)
if 104 + 4 * count > len(data):
    sys.exit(1)
sizes = struct.unpack_from("<%dI" % count, data, 104)
period = -code if code < 0 else code * 100
per_second = not per_frame and period != 0
second = 1 if period == 0 else max(1, int((100000 / period) + 0.5))

values, averages, window = [], [], []
for i, entry in enumerate(sizes, 1):
    window.append(0 if i == 1 else entry)
    if len(window) > second:
        window.pop(0)
    average = sum(window) // len(window)
    if per_second:
        values.append(entry * 100000 / period)
        averages.append(average * 100000 / period)
    else:
        values.append(float(entry))
        averages.append(float(average))

if axis:
    top = 240000 if per_second else period * 300000 * 0.8 * 0.00001
    top = max(top, max(values, default=0))
    a = math.trunc(top * 0.2 + 0.5)
    if per_second:
        print(1000 * math.trunc((a * 5 + 999) * 0.001))
    else:
        print(500 * math.trunc((a * 5 + 499) * 0.002))
    sys.exit(0)

out = ["Flivoer file: %s\r\n\r\nFrame\tSize\tBytes per Second\r\n" % name]
for i, v in enumerate(values, 1):
    if period == 0:
        size, rate = math.trunc(v), 0
    elif per_second:
        size, rate = math.trunc(v * period * 0.00001), math.trunc(v)
    else:
        size, rate = math.trunc(v), math.trunc(v * 100000 / period)
    out.append("%d\t%d\t%d\r\n" % (i, size, rate))
out.append("Averages\n")
out.extend("%.6f\n" % v for v in averages)
sys.stdout.write("".join(out))
