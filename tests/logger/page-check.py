#!/usr/bin/python3
"""The logger's page in a real browser (Debian's Chromium, headless, through
chromedriver), against a running logger: the table lists every meter, a new
reading shows up live, a day's chart draws the store's points, the CSV
download is the store's export text byte for byte, and nothing of the
configuration's secrets is on the page or in an answer. Each check prints
"ok: ..." or "FAILED: ..."; the exit status is the number of failures.

    page-check.py URL STORE METER... [--secret TEXT]... [--screenshot FILE]
"""
import argparse
import base64
import json
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import Select

parser = argparse.ArgumentParser()
parser.add_argument("url")
parser.add_argument("store")
parser.add_argument("meters", nargs="+")
parser.add_argument("--secret", action="append", default=[])
parser.add_argument("--screenshot")
parser.add_argument("--user")
parser.add_argument("--password")
args = parser.parse_args()
failures = 0


def check(what, ok, detail=""):
    global failures
    print(f"  {'ok' if ok else 'FAILED'}: {what}")
    if not ok:
        failures += 1
        if detail:
            print(f"    {detail}"[:2000])


def wait(seconds, condition):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if condition():
                return True
        except Exception:  # the page is still coming
            pass
        time.sleep(0.1)
    return False


def fetch(path):
    request = urllib.request.Request(args.url + path)
    if args.user:
        token = base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
        request.add_header("Authorization", f"Basic {token}")
    with urllib.request.urlopen(request, timeout=10) as response:
        return response.read()


def store_readings(meter, day):
    """The day's readings as the store holds them: key, request, state, values."""
    readings, current = [], None
    with open(f"{args.store}/{meter}/{day}.csv", "rb") as file:
        text = file.read().decode("latin-1")
    whole = text.endswith("\n")
    lines = text.split("\r\n")
    for line in lines:
        if line.startswith("#reading "):
            if current:
                readings.append(current)
            key, request, kind, when, state = line[9:].split(" ", 4)
            current = {"key": key, "request": request, "state": state, "lines": []}
        elif current is not None and line:
            current["lines"].append(line)
    if current and whole:
        readings.append(current)
    return readings


def export_text(meter, day):
    with open(f"{args.store}/{meter}/{day}.csv", "rb") as file:
        lines = file.read().split(b"\r\n")
    return b"".join(line + b"\r\n" for line in lines[:-1] if not line.startswith(b"#reading "))


options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
profile = tempfile.mkdtemp()
for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--window-size=1000,1400", f"--user-data-dir={profile}"]:
    options.add_argument(flag)
browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    page = args.url
    if args.user:  # the browser asks for the login as part of the address
        page = args.url.replace("://", f"://{args.user}:{args.password}@", 1)
    browser.get(page)
    rows = lambda: browser.execute_script(
        "return [...document.querySelectorAll('#meters tbody tr')].map(r => r.dataset.meter)")
    wait(20, lambda: len(rows()) == len(args.meters))
    check("the table lists every meter", sorted(rows()) == sorted(args.meters), f"rows: {rows()}")
    wait(10, lambda: browser.find_element("id", "live").text == "Live")
    check("the event stream is live", browser.find_element("id", "live").text == "Live",
          browser.find_element("id", "live").text)
    # The outputs that deliver, each by its name (the rigs run MQTT beside the page).
    outputs = lambda: browser.find_element("id", "outputs").text
    wait(20, lambda: outputs() == "mqtt: connected")
    check("the outputs are shown by name with their connection", outputs() == "mqtt: connected", outputs())

    # A new reading, live: the newest key of the first meter moves on without a reload.
    newest = lambda: browser.execute_script(
        "const m = window.orvane.state.meters.find(m => m.name === arguments[0]);"
        "return m.requests.map(r => r.newest ? r.newest.key : '').join(' ')", args.meters[0])
    wait(10, lambda: newest().strip() != "")
    before = newest()
    changed = wait(10, lambda: newest() != before)
    check("a new reading shows up without a reload", changed, f"still {before}")
    row_text = browser.execute_script(
        "return document.querySelector(`#meters tbody tr[data-meter='${arguments[0]}']`).innerText", args.meters[0])
    time_shown = browser.execute_script(
        "const m = window.orvane.state.meters.find(m => m.name === arguments[0]);"
        "return m.requests.find(r => r.newest).newest.time.substring(11, 19)", args.meters[0])
    check("and the table shows it", time_shown in row_text, f"{time_shown} not in {row_text}")

    # A day's chart, for the first meter and today.
    meter = args.meters[0]
    Select(browser.find_element("id", "meter")).select_by_value(meter)
    wait(10, lambda: browser.execute_script("return document.getElementById('day').options.length") > 0)
    day = browser.execute_script("return document.getElementById('day').value")
    browser.execute_script("return window.orvane.loadDay()")
    wait(10, lambda: browser.execute_script("return !!window.orvane.dayChart"))
    drawn = browser.execute_script(
        "const c = document.getElementById('day-chart');"
        "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        "let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i]) n++; return n")
    check(f"the chart of {meter} on {day} draws (non-empty canvas: {drawn} pixels)", drawn > 1000)
    points = browser.execute_script(
        "return window.orvane.dayChart.data.datasets.flatMap(s => s.data.map(p => [s.label, p.key, p.y]))")
    keys_drawn = {key for _, key, _ in points}
    chartable = [r for r in store_readings(meter, day) if r["state"] == "ok" and len(r["lines"]) > 3]
    # Readings stored since the chart was loaded are not on it yet.
    expected = {r["key"]: (r["request"], float(r["lines"][-1])) for r in chartable if r["key"] <= max(keys_drawn, default="")}
    check("its points are the store's readings, each its last value",
          {key: (request, y) for request, key, y in points} == expected,
          f"drawn {len(points)}, stored {len(expected)}")
    browser.execute_script(
        "const c = window.orvane.dayChart; const m = c.getDatasetMeta(0).data[0];"
        "c.options.onClick({}, [{datasetIndex: 0, index: 0}])")
    wait(5, lambda: browser.execute_script("return !!window.orvane.readingChart"))
    values = browser.execute_script("return window.orvane.readingChart.data.datasets[0].data")
    first = next(r for r in chartable if r["key"] == points[0][1]) if points else None
    check("a chosen point draws all of its reading's values",
          first is not None and [v["y"] if isinstance(v, dict) else v for v in values] == [float(x) for x in first["lines"][3:]],
          f"{values}")

    # The CSV download, byte for byte the store's export text.
    href = browser.execute_script("return document.getElementById('csv').getAttribute('href')")
    downloaded = fetch("/" + href)
    stored = export_text(meter, day)  # read after: it may hold a reading or two more
    check("the CSV download is the store's export text, byte for byte",
          len(downloaded) > 0 and stored.startswith(downloaded) and
          (len(stored) == len(downloaded) or stored[len(downloaded) - 2:len(downloaded)] == b"\r\n"),
          f"{len(downloaded)} bytes against {len(stored)}")

    # No secret anywhere.
    answers = [browser.page_source.encode(), fetch("/"), fetch("/page.js"), fetch("/api/meters"), fetch("/metrics"),
               fetch(f"/api/meters/{meter}/days"), fetch(f"/api/meters/{meter}/days/{day}")]
    found = [s for s in args.secret if any(s.encode() in a for a in answers)]
    check("no secret is on the page or in an answer", not found, f"found: {found}")

    if args.screenshot:
        browser.set_window_size(420, 1500)
        time.sleep(1)
        browser.save_screenshot(args.screenshot)
finally:
    browser.quit()
sys.exit(failures)
