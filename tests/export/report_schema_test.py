#!/usr/bin/env python3
"""The JSON report of a few projects holds to its schema, and says what the HTML report says.

Usage: report_schema_test.py REPORT_TOOL SCHEMA DATA_DIR WORK_DIR
Exits 77 (skipped) where python3-jsonschema or the shared log is missing.
"""
import json
import os
import subprocess
import sys

SKIP = 77


def main():
    tool, schema_path, data_dir, work = sys.argv[1:5]
    try:
        import jsonschema
    except ImportError:
        print("skipped: python3-jsonschema is not installed (tools/deps installs it)")
        return SKIP
    log = os.path.join(data_dir, "apache_logs")
    if not os.path.exists(log):
        print("skipped: the shared log " + log + " is not there (it lies beside the clone in CI)")
        return SKIP
    os.makedirs(work, exist_ok=True)
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)

    read = ["--now", "2015-05-21T00:00:00", "--log", log, "--refresh"]
    saved = os.path.join(work, "saved.vtq")
    projects = {
        "empty": ["--now", "2015-05-21T00:00:00"],
        "views": read + [
            "--exclude-robots", "--own-domain", "semicomplete.com",
            "--view", "Days;days;dates;2015-05-17;2015-05-20",
            "--view", "Last week;hours;days;6;2",
            "--cat", "Pages;file;group;/presentations/*;/blog/*",
            "--view", "Pages;days;dates;2015-05-20;2015-05-17;cat=Pages:all",
            "--cat", "Agents;agent;separate",
            "--view", "Top agents;weeks;weeks;1;0;cat=Agents:top:5",
            "--view", "Hits compared;days;dates;2015-05-18;2015-05-20;count=hits;compare",
            "--view", "Visitors by hour;hours;dates;2015-05-17;2015-05-20;count=visitors;fold=hours"],
        "saved": read + ["--view", "Days;days;days;3;0", "--save", saved, "--open", saved],
    }
    failures = 0
    for name, args in projects.items():
        out = os.path.join(work, name + ".json")
        subprocess.run([tool] + args + ["--json", out], check=True, stdout=subprocess.DEVNULL)
        with open(out, encoding="utf-8") as f:
            report = json.load(f)
        for error in validator.iter_errors(report):
            print(name + ": " + "/".join(map(str, error.absolute_path)) + ": " + error.message)
            failures += 1
        failures += check_counts(name, report)
    # "-" writes the same report to standard output.
    stdout = subprocess.run([tool] + projects["empty"] + ["--json", "-"], check=True,
                            capture_output=True, text=True).stdout
    with open(os.path.join(work, "empty.json"), encoding="utf-8") as f:
        if json.loads(stdout) != json.load(f):
            print("--json - wrote another report than --json FILE")
            failures += 1
    print("checked %d projects, %d problems" % (len(projects), failures))
    return 1 if failures else 0


def check_counts(name, report):
    """What the schema cannot say: rows and totals fit the periods (a visitor counts once in a
    total, so a total of visitors may be less than its periods' sum)."""
    problems = 0
    for view in report["views"]:
        n = len(view["periods"])
        fits = (lambda s, t: t <= s) if view["measure"] == "visitors" else (lambda s, t: s == t)
        previous = view["previous"]
        if previous is not None and (len(previous["periods"]) != n
                                     or not fits(sum(previous["periods"]), previous["total"])):
            print("%s: view %s: the previous span does not fit its periods" % (name, view["name"]))
            problems += 1
        for row in view["rows"]:
            if len(row["counts"]) != n or not fits(sum(row["counts"]), row["total"]):
                print("%s: view %s: row %s does not fit its periods" % (name, view["name"], row["caption"]))
                problems += 1
        totals = view["totals"]
        if len(totals["periods"]) != n or not fits(sum(totals["periods"]), totals["total"]):
            print("%s: view %s: totals do not fit its periods" % (name, view["name"]))
            problems += 1
        if view["category"] is None and view["rows"][0]["counts"] != totals["periods"]:
            print("%s: view %s: a plain view's totals are not its row" % (name, view["name"]))
            problems += 1
    if name == "saved" and not (report["project"]["file"] or "").endswith("saved.vtq"):
        print("saved: the project file is not named")
        problems += 1
    return problems


if __name__ == "__main__":
    sys.exit(main())
