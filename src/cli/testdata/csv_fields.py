# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a CSV file with Python's own csv module, strictly, and prints each
record on a line: its fields as the hexadecimal digits of their UTF-8 bytes,
separated by spaces, "-" for an empty field. A test in C++ compares them with
the fields it wrote, byte for byte."""

import csv
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as file:
    for record in csv.reader(file, strict=True):
        print(" ".join(field.encode("utf-8").hex() or "-" for field in record))
