#!/usr/bin/python3
"""The points a database holds, or those the store says it should: one line
"METER REQUEST MILLISECONDS STATE" each, sorted, for comm to compare.
  influx-points.py db PORT DATABASE USER PASSWORD [MEASUREMENT]
  influx-points.py store FOLDER
With INFLUX_CA set, the server is asked over https, its certificate checked against that file."""
import base64
import datetime
import glob
import json
import os
import ssl
import sys
import urllib.parse
import urllib.request


def from_db(port, database, user, password, measurement="orvane"):
    query = urllib.parse.urlencode({"db": database, "epoch": "ms",
                                    "q": f'SELECT "meter","request","state" FROM "{measurement}"'})
    ca = os.environ.get("INFLUX_CA")
    request = urllib.request.Request(f"{'https' if ca else 'http'}://127.0.0.1:{port}/query?{query}")
    login = base64.b64encode(f"{user}:{password}".encode()).decode()
    request.add_header("Authorization", "Basic " + login)
    context = ssl.create_default_context(cafile=ca) if ca else None
    with urllib.request.urlopen(request, timeout=30, context=context) as answer:
        result = json.load(answer)["results"][0]
    for series in result.get("series", []):
        for when, meter, request_name, state in series["values"]:
            yield f"{meter} {request_name} {when} {state}"


def from_store(folder):
    for day in glob.glob(os.path.join(folder, "*", "*.csv")):
        meter = os.path.basename(os.path.dirname(day))
        with open(day, encoding="utf-8", errors="replace") as file:
            for line in file:
                if not line.startswith("#reading "):
                    continue
                _, _, request_name, _, when, state = line.split()
                ms = int(datetime.datetime.fromisoformat(when).timestamp() * 1000 + 0.5)
                yield f"{meter} {request_name} {ms} {state}"


if __name__ == "__main__":
    points = from_db(*sys.argv[2:]) if sys.argv[1] == "db" else from_store(sys.argv[2])
    for point in sorted(points):
        print(point)
