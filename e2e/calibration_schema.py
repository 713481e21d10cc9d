#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The calibration file's JSON Schema (docs/) against files the program writes.

Every file that --fit, --fit-temperature and --recalibrate write with
--calibration is valid under the schema; files that the program refuses to
read as calibration files (a later version, an unknown kind, a temperature
calibration without its temperature model, a recalibration without its
derivation) are invalid under it too.

Usage: calibration_schema.py PROGRAM SCHEMA EXAMPLES_FOLDER WORK_FOLDER
Needs Debian's python3-jsonschema.
"""

import copy
import json
import math
import os
import subprocess
import sys

import jsonschema


def main():
    program, schema_path, examples, work = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []

    def write(name, args):
        path = os.path.join(work, name)
        done = subprocess.run([program, *args, "--calibration", path], capture_output=True,
                              text=True, check=False)
        if done.returncode != 0:
            failures.append(f"{name}: {args} ended with {done.returncode}: {done.stderr}")
            return None
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    table = os.path.join(examples, "p01.txt")
    temperatures = os.path.join(examples, "t01-temperatures.csv")
    written = {
        "simplex": write("simplex.json", ["--fit", table]),
        "least_squares": write("lm.json", ["--fit", table, "--method", "lm"]),
        "least_squares_from_a_guess":
            write("guess.json", ["--fit", os.path.join(examples, "p05.txt"), "--method", "lm",
                                 "--guess", "0.3,3.0,7.0,0.58"]),
        "temperature": write("temperature.json", ["--fit-temperature", temperatures]),
        "temperature_with_constants":
            write("constant.json", ["--fit-temperature", temperatures, "--constant",
                                    "dpH,I(R,min)", "--reference-temperature", "20"]),
    }
    # Recalibrations of a plain base and of one over temperatures, from
    # buffers taken from the tables themselves.
    def buffers(name, text):
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    plain_buffers = buffers("buffers.txt", "4.93\t0.6907\n9.05\t2.9790\n")
    temperature_buffers = buffers("buffers.csv",
                                  "temperature,pH,raw\n20.12,6.48,2.71526\n30.09,9.04,0.944505\n")
    written["recalibration"] = write(
        "recalibration.json",
        ["--recalibrate", os.path.join(work, "simplex.json"), plain_buffers, "--mode", "two-point"])
    written["recalibration_over_temperatures"] = write(
        "recalibration-temperature.json",
        ["--recalibrate", os.path.join(work, "temperature.json"), temperature_buffers, "--mode",
         "gain"])
    # Tables that name their buffers: the files record each point's buffer.
    named_buffers = buffers("named-buffers.csv",
                            "temperature,buffer,raw\n25,phthalate,0.6907\n25,borax,2.9790\n")
    written["recalibration_with_named_buffers"] = write(
        "recalibration-named.json",
        ["--recalibrate", os.path.join(work, "simplex.json"), named_buffers, "--mode", "two-point"])
    rows = ["temperature,buffer,salinity,raw"]
    for t in (10, 20, 30, 40):
        for k, (buffer, salinity, ph) in enumerate((("phthalate", "", 4.0), ("phosphate", "", 6.9),
                                                    ("borax", "", 9.2), ("carbonate", "", 10.0),
                                                    ("tris", "35", 8.3), ("amp", "35", 6.9))):
            ph0 = 7.0 - 0.009 * (t - 25)
            raw = 2.3 / (1 + math.exp((ph - ph0) / 0.45)) + 0.9 + 0.002 * (k % 3 - 1)
            rows.append(f"{t},{buffer},{salinity},{raw:.6f}")
    written["temperature_with_named_buffers"] = write(
        "temperature-named.json",
        ["--fit-temperature", buffers("named-temperatures.csv", "\n".join(rows) + "\n")])
    for name, document in written.items():
        if document is None:
            continue
        errors = [e.message for e in validator.iter_errors(document)]
        if errors:
            failures.append(f"{name}: written by the program, refused by the schema: {errors[:3]}")

    # Files the reader refuses, each made from a written one.
    def changed(name, change):
        document = copy.deepcopy(written[name])
        change(document)
        return document

    def drop(member):
        return lambda d: d.pop(member)

    def set_member(member, value):
        return lambda d: d.__setitem__(member, value)

    refused = {
        "a_later_version": changed("simplex", set_member("version", 3)),
        "version_two_without_a_kind": changed("simplex", set_member("version", 2)),
        "an_unknown_kind": changed("temperature", set_member("kind", "spectral")),
        "a_temperature_calibration_without_its_model": changed("temperature", drop("temperature")),
        "a_temperature_calibration_of_another_model":
            changed("temperature", lambda d: d["model"].__setitem__("terms", ["a+b*x"])),
        "a_parameter_neither_varying_nor_constant":
            changed("temperature", lambda d: d["temperature"]["varies"].pop("pH0")),
        "points_without_their_temperature":
            changed("temperature", lambda d: d["table"].__setitem__(
                "points", [p[1:] for p in d["table"]["points"]])),
        "another_format": changed("simplex", set_member("format", "other")),
        "a_recalibration_without_its_derivation": changed("recalibration", drop("derivation")),
        "a_recalibration_of_an_unknown_mode":
            changed("recalibration", lambda d: d["derivation"].__setitem__("mode", "three-point")),
        "a_recalibration_with_a_temperature_that_is_a_number":
            changed("recalibration_over_temperatures", set_member("temperature", 25)),
    }
    for name, document in refused.items():
        if validator.is_valid(document):
            failures.append(f"{name}: the schema takes a file the program refuses")
        path = os.path.join(work, name + ".json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(document, f)
        # Refused as a file: with a temperature and without one.
        for temperature in ([], ["--temperature", "20"]):
            done = subprocess.run([program, "--read", path, *temperature, "1.5"],
                                  capture_output=True, text=True, check=False)
            if done.returncode != 2 or "calibration file" not in done.stderr:
                failures.append(f"{name}: --read {temperature} ended with {done.returncode}: "
                                f"{done.stderr}")

    for failure in failures:
        print("calibration schema:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
