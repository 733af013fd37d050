#!/usr/bin/env python3
"""The JSON Schema of tickets and the JSON reader agree: every example ticket and every valid
case is accepted by both, every invalid case is refused by both; and the ticket that
jdfencode --to-ticket writes of every reference document is valid.

Usage: check_ticket_schema.py SCHEMA EXAMPLES_DIR JDFENCODE
"""
import json
import pathlib
import subprocess
import sys

from jsonschema import Draft202012Validator

schema_path, examples_dir, jdfencode = sys.argv[1:4]
schema = json.loads(pathlib.Path(schema_path).read_text())
Draft202012Validator.check_schema(schema)
validator = Draft202012Validator(schema)

VALID = [
    "{}",
    '{"$schema": "ticket.schema.json", "runLength": 2147483647, "destination": -2147483648}',
    '{"misc": {"plexity": 9, "cover": "FrontBack", "pageNumbers": {"location": "TopLeft"}}}',
    '{"media": {"mediaType": 13}, "finishing": {"stapleDetails": 5, "jog": "None"}}',
    '{"pageProgram": [{"pageRangeStart": -1, "misc": {"coverSubset": "Back"}, "finishing": {"side": "Back"}}]}',
    '{"runLength": 2.0}',
    '{"misc": {"plexity": 2.0, "cover": 1e0}}',
]
INVALID = [
    '{"misc": {"plexity": "Duplx"}}',
    '{"misc": {"plexty": 1}}',
    '{"JobName": "x"}',
    '{"misc": {"$schema": "x"}}',
    '{"$schema": 3}',
    '{"$schema": null}',
    '{"misc": {"plexity": 2.5}}',
    '{"runLength": "10"}',
    '{"runLength": 1.5}',
    '{"runLength": 2147483648}',
    '{"finishing": {"collate": 1}}',
    '{"jobName": null}',
    '{"media": {"mediaType": "Plain"}}',
    '{"pageProgram": {}}',
    '{"pageProgram": [3]}',
    '{"pageProgram": [{"misc": {"coverSubset": "Middle"}}]}',
    '{"misc": {"pageNumbers": {"start": 1}}}',
    '[]',
]


def reader_accepts(text):
    result = subprocess.run([jdfencode, "-"], input=text.encode(), capture_output=True)
    if result.returncode not in (0, 2):
        raise SystemExit(f"jdfencode exited {result.returncode} for {text}: {result.stderr.decode()}")
    return result.returncode == 0


failures = []
cases = [(p.read_text(), True, p.name) for p in sorted(pathlib.Path(examples_dir).glob("*.json"))]
cases += [(t, True, t) for t in VALID] + [(t, False, t) for t in INVALID]
for text, expected, name in cases:
    by_schema = validator.is_valid(json.loads(text))
    by_reader = reader_accepts(text)
    if by_schema != expected or by_reader != expected:
        failures.append(f"{name}: expected {'valid' if expected else 'invalid'}, "
                        f"schema says {by_schema}, reader says {by_reader}")
references = sorted((pathlib.Path(examples_dir).parent / "tests" / "reference").glob("*.jdf"))
for reference in references:
    result = subprocess.run([jdfencode, "--to-ticket", str(reference)], capture_output=True)
    if result.returncode != 0 or not validator.is_valid(json.loads(result.stdout)):
        failures.append(f"{reference.name}: the ticket read back is not valid ({result.returncode})")
    cases.append((None, True, reference.name))
for f in failures:
    print(f, file=sys.stderr)
print(f"{len(cases) - len(failures)} of {len(cases)} tickets agree")
sys.exit(1 if failures else 0)
