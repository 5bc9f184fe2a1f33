#!/usr/bin/env python3
"""Prints how each test that did not pass in a build tree's last ctest run
(-T Test) ended, one line each: NUMBER, KIND, NAME and its exit status,
tab-separated.

    ctest-outcomes.py BUILD_DIR START_DEATH_STATUS...
    ctest-outcomes.py --passed BUILD_DIR      # the names of the tests that passed

KIND is
  start-death  the process ended with one of the given exit statuses and
               wrote nothing at all (Wine's loader giving up before the
               test's main: see scripts/lib/ctest-rerun-start-deaths.sh),
  timeout      ctest ended it at its time limit,
  failed       anything else: an assertion, a crash, another status, a test
               that could not be started.

Ends with 1 and prints nothing when the run left no results (ended before
ctest wrote them): nothing can then be told apart.
"""

import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def measurement(test, name):
    for named in test.iter("NamedMeasurement"):
        if named.get("name") == name:
            return (named.findtext("Value") or "").strip()
    return ""


def main():
    arguments = sys.argv[1:]
    passed_only = arguments[:1] == ["--passed"]
    if passed_only:
        arguments = arguments[1:]
    build = pathlib.Path(arguments[0])
    start_death_statuses = set(arguments[1:])
    testing = build / "Testing"
    try:
        tag = (testing / "TAG").read_text().splitlines()[0].strip()
        results = ElementTree.parse(testing / tag / "Test.xml").getroot()
    except (OSError, IndexError, ElementTree.ParseError):
        return 1
    if passed_only:
        for test in results.iter("Test"):
            if test.get("Status") == "passed":
                print(test.findtext("Name") or "")
        return 0
    # ctest numbers its tests; Test.xml names them only.
    try:
        numbers = {}
        for line in (testing / "Temporary" / f"LastTestsFailed_{tag}.log").read_text().splitlines():
            number, _, name = line.partition(":")
            numbers[name] = number
    except OSError:
        return 1

    for test in results.iter("Test"):
        name = test.findtext("Name") or ""
        # A skipped or disabled test is "notrun" too, and no failure.
        if test.get("Status") == "passed" or name not in numbers:
            continue
        exit_code = measurement(test, "Exit Code")
        exit_value = measurement(test, "Exit Value")
        output = "".join(value.text or "" for value in test.findall("Results/Measurement/Value"))
        if exit_code == "Timeout":
            kind = "timeout"
        elif exit_code == "Failed" and exit_value in start_death_statuses and output == "":
            kind = "start-death"
        else:
            kind = "failed"
        print(f"{numbers[name]}\t{kind}\t{name}\t{exit_value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
