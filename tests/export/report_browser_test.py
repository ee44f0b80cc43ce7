#!/usr/bin/env python3
"""The HTML report of the shared 2015 log, as a reader's browser shows it: headless Chromium loads
it without console messages, every view's chart is there with a bar per period (an area per row
past 2000 periods), and the pictures taken in light and dark are not blank and follow the scheme.

Usage: report_browser_test.py REPORT_TOOL DATA_DIR WORK_DIR
Leaves WORK_DIR/report.html, light.png and dark.png to look at. Exits 77 (skipped) where
Chromium or the shared log is missing.
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
WIDTH, HEIGHT = 1100, 1600


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run_browser(browser, page, extra):
    """Runs one headless Chromium on the page with a fresh profile; returns stdout and stderr."""
    with tempfile.TemporaryDirectory(prefix="vantrel-chromium-") as profile:
        args = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0",
                "--window-size=%d,%d" % (WIDTH, HEIGHT)]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        result = subprocess.run(args + extra + ["file://" + page], capture_output=True,
                                text=True, timeout=60)
    if result.returncode != 0:
        raise SystemExit("chromium failed (%d):\n%s" % (result.returncode, result.stderr))
    return result.stdout, result.stderr


class Charts(html.parser.HTMLParser):
    """Per chart: its periods, how it is drawn, its bars and areas; per table: how it runs, its
    lines and its head's cells."""

    def __init__(self):
        super().__init__()
        self.charts, self.tables = [], {}
        self.chart = None
        self.table = None
        self.in_body = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "svg" and "chart" in classes:
            self.chart = {"periods": int(a["data-periods"]), "drawn": a["data-drawn"],
                          "table": a["data-table"], "bars": 0, "areas": 0, "titles": 0}
            self.charts.append(self.chart)
        elif self.chart is not None and "bar" in classes:
            self.chart["bars"] += 1
        elif self.chart is not None and tag == "path" and "area" in classes:
            self.chart["areas"] += 1
        elif self.chart is not None and tag == "title":
            self.chart["titles"] += 1
        elif tag == "table" and a.get("id"):  # a view's table of periods; the summary's have none
            self.table = {"by": a.get("data-by", "periods"), "lines": 0, "heads": 0}
            self.tables[a.get("id")] = self.table
        elif tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body and self.table:
            self.table["lines"] += 1
        elif tag == "th" and not self.in_body and self.table and self.table["lines"] == 0:
            self.table["heads"] += 1

    def handle_endtag(self, tag):
        if tag == "svg":
            self.chart = None
        elif tag == "tbody":
            self.in_body = False
        elif tag == "table":
            self.table = None


def png_pixels(path, most_rows):
    """The first rows of an 8-bit RGB or RGBA PNG as lists of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG form"
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(min(height, most_rows)):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        previous = line
    return rows


def check_picture(path, dark):
    """Not blank: many pixels differ from the page's background, in many colours; the
    background is light or dark as asked. The top of the page, with the header and the first
    chart, tells (and decoding in Python is slow)."""
    rows = png_pixels(path, 640)
    background = rows[2][2]
    pixels = [p for row in rows[::4] for p in row[::4]]
    differing = sum(1 for p in pixels if p != background) / len(pixels)
    colours = len(set(pixels))
    brightness = sum(background) / 3
    problems = []
    if differing < 0.03 or colours < 16:
        problems.append("%s looks blank: %.1f%% of pixels differ from the background, %d colours"
                        % (path, 100 * differing, colours))
    if (brightness < 128) != dark:
        problems.append("%s: the background %s is not %s" % (path, background, "dark" if dark else "light"))
    return problems


def main():
    tool, data_dir, work = sys.argv[1:4]
    browser = chromium()
    if not browser:
        print("skipped: chromium is not installed (tools/deps installs it)")
        return SKIP
    log = os.path.join(data_dir, "apache_logs")
    if not os.path.exists(log):
        print("skipped: the shared log " + log + " is not there (it lies beside the clone in CI)")
        return SKIP
    os.makedirs(work, exist_ok=True)
    page = os.path.abspath(os.path.join(work, "report.html"))
    subprocess.run([tool, "--now", "2015-05-21T00:00:00", "--log", log, "--refresh",
                    "--view", "Days;days;dates;2015-05-19;2015-05-20;count=hits;compare",
                    "--view", "Hours;hours;dates;2015-05-17;2015-05-20",
                    "--cat", "Browsers;agent;group;<script>alert(1)</script>=Firefox;Chrome;bot",
                    "--view", "Browsers by hour;hours;dates;2015-05-17;2015-05-20;cat=Browsers:all",
                    "--view", "Quarter by hours;hours;dates;2015-03-01;2015-06-10",
                    "--cat", "Hosts;domain;separate",
                    "--view", "Hosts by day;days;dates;2015-05-17;2015-05-20;cat=Hosts:all",
                    "--html", page], check=True, stdout=subprocess.DEVNULL)

    problems = []
    dom, messages = run_browser(browser, page, ["--dump-dom"])
    console = [line for line in messages.splitlines() if ":CONSOLE" in line]
    problems += ["console: " + line for line in console]
    charts = Charts()
    charts.feed(dom)
    if len(charts.charts) != 5:
        problems.append("%d charts in the page, not 5" % len(charts.charts))
    if sorted(t["by"] for t in charts.tables.values()) != ["periods"] * 4 + ["rows"]:
        problems.append("the tables run %s" % [t["by"] for t in charts.tables.values()])
    for chart in charts.charts:
        table = charts.tables.get(chart["table"], {"by": "periods", "lines": -1, "heads": 0})
        # A table by periods has a line per period; one by rows a column per period between the
        # rows' captions and their totals.
        listed = table["lines"] if table["by"] == "periods" else table["heads"] - 2
        if listed != chart["periods"]:
            problems.append("table %s: %d periods listed for %d" % (chart["table"], listed, chart["periods"]))
        if chart["drawn"] == "bars":
            if chart["bars"] != chart["periods"]:
                problems.append("chart %s: %d bars for %d periods" % (chart["table"], chart["bars"], chart["periods"]))
            if chart["titles"] != chart["bars"]:
                problems.append("chart %s: the script gave %d of %d bars a tooltip"
                                % (chart["table"], chart["titles"], chart["bars"]))
        elif chart["periods"] <= 2000 or chart["areas"] < 1 or chart["bars"] != 0:
            problems.append("chart %s: drawn as %d areas and %d bars for %d periods"
                            % (chart["table"], chart["areas"], chart["bars"], chart["periods"]))
    for scheme, flags in (("light", []), ("dark", ["--force-dark-mode"])):
        picture = os.path.join(work, scheme + ".png")
        run_browser(browser, page, flags + ["--hide-scrollbars", "--screenshot=" + picture])
        problems += check_picture(picture, scheme == "dark")

    for p in problems:
        print(p)
    print("%d charts checked; pictures in %s" % (len(charts.charts), work))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
