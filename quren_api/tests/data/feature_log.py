#!/usr/bin/env python3
"""Reads the simulated service's request log with Python's json: one JSON line
per request, in order, with the answer of the same id.

  feature_log.py LOG

Each line: "id", "command", "mode", "hwid" (the params' HardwareIdentification,
null when absent), "params" (the other params), "has_params" (whether the request had a
"params" member at all), and from the answer line
"length" (the answer's bytes, binary tail included), "text_length" (its JSON
text's bytes), "error" and "value" ("unparsable" as error when the text is
not an answer object).
"""
import json
import sys


def main(log):
    events = [json.loads(line) for line in open(log, encoding="utf-8")]
    answers = {e["id"]: e for e in events if e["event"] == "answer"}
    for event in events:
        if event["event"] != "request":
            continue
        request = json.loads(event["text"])["request"]
        params = dict(request.get("params", {}))
        out = {
            "id": event["id"],
            "command": request.get("commandName"),
            "mode": request.get("mode"),
            "hwid": params.pop("HardwareIdentification", None),
            "params": params,
            "has_params": "params" in request,
        }
        answer = answers.get(event["id"])
        if answer is not None:
            out["length"] = answer["length"]
            out["text_length"] = len(answer["text"].encode("utf-8"))
            try:
                body = json.loads(answer["text"])["answer"]
                out["error"] = body.get("error")
                out["value"] = body.get("value")
            except (ValueError, KeyError, TypeError):
                out["error"] = "unparsable"
        print(json.dumps(out, sort_keys=True))


if __name__ == "__main__":
    main(sys.argv[1])
