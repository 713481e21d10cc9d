#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`kalvory certificate` as a lab would run it, checked on the PDF's own text.

For a calibration of one table, one over temperatures and a recalibration
(named from the history, so that its base and the next due date are known):
the PDF's text, as poppler's pdftotext extracts it, carries every item a
calibration certificate must; it has one to three A4 pages, "Page x of y" on
each, its fonts embedded and the PDF/A-1b identification in its XMP metadata;
two certificates of one calibration differ in number; the twin validates
against its schema. Refusals (no lab profile, an output over an input, an
unknown entry) write nothing.

Usage: certificate.py PROGRAM SCHEMA EXAMPLES_FOLDER WORK_FOLDER
Needs Debian's poppler-utils and python3-jsonschema.
"""

import json
import os
import re
import shutil
import subprocess
import sys

import jsonschema

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)


def run(program, args, env):
    return subprocess.run([program, *args], capture_output=True, text=True, env=env, check=False)


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                          check=True).stdout


def main():
    program, schema_path, examples, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ)
    env["HOME"] = work
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env["KALVORY_HISTORY"] = os.path.join(work, "history.sqlite")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    with open(schema_path, encoding="utf-8") as f:
        validator = jsonschema.Draft202012Validator(json.load(f))

    lab = os.path.join(work, "lab.json")
    with open(lab, "w", encoding="utf-8") as f:
        json.dump({"name": "Harbour Calibration Lab", "address": "1 Quay Road, Harbour Town",
                   "accreditation": "Accredited to ISO/IEC 17025, no. 4711",
                   "statement": "This certificate may be reproduced only in full."}, f)

    def path(name):
        return os.path.join(work, name)

    def ok(args):
        done = run(program, args, env)
        check(done.returncode == 0, f"{args}: exit {done.returncode}: {done.stderr}")
        return done

    # The calibrations, kept in a sensor's history.
    ok(["--fit", os.path.join(examples, "p02.txt"), "--method", "lm", "--calibration",
        path("full.json"), "--calibration-temperature", "25"])
    ok(["history", "add", path("full.json"), "--sensor", "foil-17", "--operator", "O. Perator"])
    ok(["--fit-temperature", os.path.join(examples, "t01-temperatures.csv"), "--calibration",
        path("temperature.json")])
    with open(path("buffers.csv"), "w", encoding="utf-8") as f:
        f.write("temperature,buffer,raw\n25,phthalate,0.45\n25,borax,2.05\n")
    ok(["--recalibrate", "history:1", path("buffers.csv"), "--mode", "two-point",
        "--calibration", path("recalibration.json")])
    # A recalibration of an entry joins the sensor's history as entry 2.

    common = ["Calibration certificate", "Certificate number: KC-", "Harbour Calibration Lab",
              "1 Quay Road, Harbour Town", "Accredited to ISO/IEC 17025, no. 4711",
              "Customer: Ocean Survey Ltd", "Item: sensor", "Condition:", "Date of calibration:",
              "Date of issue:", "Method", "k = 2", "pH0", "Read-back pH", "U95 (pH)",
              "Usable range:", "Residual SD:", "Warnings", "Uncertainty budget", "Contribution",
              "Calibration temperature:", "Traceability", "Next calibration due",
              "The results relate only to the item calibrated.", "Operator:",
              "Authorised by: A. Approver", "End of certificate KC-"]
    cases = {
        "full": ("history:1", ["Item: sensor foil-17", "Operator: O. Perator",
                               "Least squares (Levenberg-Marquardt)",
                               "pH values as entered by the operator",
                               "Calibration temperature: 25.0", "Next calibration due"]),
        "temperature": (path("temperature.json"),
                        ["Per °C", "each parameter a straight line in temperature",
                         "Not set: the calibration is not in a sensor's history."]),
        "recalibration": ("sensor:foil-17", ["Before adjustment:", "After adjustment:",
                                             "phthalate:", "borax:", "Recalibration (two-point)",
                                             "the longest interval"]),
    }
    numbers = []
    for name, (calibration, own) in cases.items():
        pdf, data = path(name + ".pdf"), path(name + "-certificate.json")
        done = ok(["certificate", calibration, "--out", pdf, "--lab", lab, "--data", data,
                   "--approver", "A. Approver", "--customer", "Ocean Survey Ltd"])
        check(done.stderr == "", f"{name}: a certificate written says on standard error: "
                                 f"{done.stderr}")
        if not os.path.exists(pdf):
            continue
        text = pdf_text(pdf)
        flat = re.sub(r"\s+", " ", text)
        for item in common + own:
            check(item in flat, f"{name}: the PDF's text lacks {item!r}")
        pages = int(re.search(r"Pages:\s+(\d+)", subprocess.run(
            ["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout).group(1))
        check(1 <= pages <= 3, f"{name}: {pages} pages")
        for page in range(1, pages + 1):
            check(f"Page {page} of {pages}" in text, f"{name}: no 'Page {page} of {pages}'")
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        check("(A4)" in info, f"{name}: not A4: {info}")
        fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True,
                               check=True).stdout.splitlines()[2:]
        check(fonts and all(" yes " in line for line in fonts), f"{name}: a font not embedded")
        with open(pdf, "rb") as f:
            raw = f.read()
        check(re.search(rb"<pdfaid:part>1</pdfaid:part>", raw) is not None or
              re.search(rb'pdfaid:part="1"', raw) is not None, f"{name}: no pdfaid part 1")
        check(re.search(rb"<pdfaid:conformance>B</pdfaid:conformance>", raw) is not None or
              re.search(rb'pdfaid:conformance="B"', raw) is not None,
              f"{name}: no pdfaid conformance B")
        with open(data, encoding="utf-8") as f:
            twin = json.load(f)
        for error in validator.iter_errors(twin):
            FAILURES.append(f"{name}: the twin is not valid: {error.message}")
        check(twin["number"] in flat, f"{name}: the twin's number is not the PDF's")
        numbers.append(twin["number"])
        check(done.stdout.startswith("Certificate " + twin["number"]), done.stdout)

    # A second certificate of the same calibration has a number of its own.
    again = ok(["certificate", "history:1", "--out", path("again.pdf"), "--lab", lab])
    numbers.append(again.stdout.split()[1] if again.stdout else "")
    check(len(set(numbers)) == len(numbers), f"numbers repeat: {numbers}")

    # Refusals write nothing.
    before = sorted(os.listdir(work))
    for args, status in [
            (["certificate", "history:1", "--out", path("x.pdf")], 2),  # no profile anywhere
            (["certificate", "history:1", "--out", lab, "--lab", lab], 2),
            (["certificate", path("full.json"), "--out", path("full.json"), "--lab", lab], 2),
            (["certificate", "history:1", "--out", path("x.pdf"), "--data",
              env["KALVORY_HISTORY"], "--lab", lab], 2),
            (["certificate", "history:99", "--out", path("x.pdf"), "--lab", lab], 2)]:
        done = run(program, args, env)
        check(done.returncode == status, f"{args}: exit {done.returncode}, not {status}")
        check(sorted(os.listdir(work)) == before, f"{args}: wrote {sorted(os.listdir(work))}")
    done = run(program, ["certificate", "history:1", "--out", path("x.pdf")], env)
    check("--lab LAB.json" in done.stderr and "config/kalvory/lab.json" in done.stderr,
          f"the refusal without a profile does not say how to make one: {done.stderr}")

    # A program without its modules cannot draw: it says so, exits 1 and
    # writes nothing.
    alone = path("alone")
    os.makedirs(alone)
    shutil.copy(program, alone)
    before = sorted(os.listdir(work))
    done = run(os.path.join(alone, os.path.basename(program)),
               ["certificate", "history:1", "--out", path("x.pdf"), "--lab", lab], env)
    check(done.returncode == 1 and "cannot draw the certificate: its module" in done.stderr,
          f"without the module: exit {done.returncode}: {done.stderr}")
    check(sorted(os.listdir(work)) == before, "without the module something was written")

    for failure in FAILURES:
        print(failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
