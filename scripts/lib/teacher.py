#!/usr/bin/env python3
"""The demo teacher's side of a running lesson, through the lesson service's teacher API.

    teacher.py ADDRESS SECRET classroom              prints the running classroom's id
    teacher.py ADDRESS SECRET state CLASSROOM        prints the classroom state (JSON)
    teacher.py ADDRESS SECRET script CLASSROOM STEPS runs the steps (JSON list) in order
"""
import json
import sys
import urllib.request


def call(address, secret, path, body=None):
    data = None if body is None else json.dumps(body).encode("utf-8")
    request = urllib.request.Request(address + path, data=data,
                                     headers={"X-Teacher-Secret": secret,
                                              "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        envelope = json.load(answer)
    if envelope.get("code") != 0:
        sys.exit("teacher: %s answered %s" % (path, envelope.get("code")))
    return envelope.get("result", {})


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    address, secret, what = argv[1].rstrip("/"), argv[2], argv[3]
    if what == "classroom":
        running = [c for c in call(address, secret, "/teacher/api/classrooms")["classrooms"]
                   if c.get("status") == "running"]
        if not running:
            sys.exit("teacher: no running classroom")
        print(running[0]["classroomId"])
    elif what == "state" and len(argv) == 5:
        query = "/teacher/api/classroom?classroomId=" + urllib.parse.quote(argv[4])
        print(json.dumps(call(address, secret, query)["state"]))
    elif what == "script" and len(argv) == 6:
        call(address, secret, "/teacher/api/script", {"classroomId": argv[4], "steps": json.loads(argv[5])})
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
