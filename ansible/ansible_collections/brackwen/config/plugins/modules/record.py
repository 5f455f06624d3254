#!/usr/bin/python
# -*- coding: utf-8 -*-
# brackwen.config.record: Brackwen's record at the fields a play names,
# through brackwen-config's own JSON interface, so the program's rules and
# messages do all the work.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: record
short_description: Set fields of Brackwen's configuration record
description:
  - Keeps the 174-byte record that Brackwen reads (C(brackwen.cnf)) at the
    fields given, through C(brackwen-config) itself.
  - It runs C(brackwen-config --set --json -v) once, with the fields as one
    JSON object on standard input. The program locks the record, reads it,
    decides and writes in that one step, so a change that a colleague, a
    cron job or another task makes meanwhile to another field is kept, and
    the program's ranges, code page, link rules and in-place write all hold;
    its messages are the task's.
  - A record is written only when its bytes change; a second run reports ok
    and leaves the file, its inode and its time alone.
version_added: 1.0.0
author:
  - Brackwen developers
requirements:
  - C(brackwen-config) on the managed host, the version this collection
    comes with or later (it needs C(--set --json) and C(--schema)).
options:
  path:
    description:
      - The record, an absolute path.
    type: path
    required: true
  fields:
    description:
      - The fields to set, by the record's own names, as
        C(brackwen-config --schema) lists them (C(BoxFore) ... C(Line4)).
      - On an existing record only these change; a new record (missing, or
        shorter than 174 bytes) needs all eleven, and the program names the
        missing ones.
      - A number field may be given as a string of an integer, as a Jinja
        template yields it; a YAML boolean is refused.
    type: dict
    required: true
  backup:
    description:
      - Before a change, copy the bytes the write replaces beside the record
        as C(RECORD.<UTC time>~) (or C(RECORD.<UTC time>.XXXXXX~) when that
        name is taken), made by the program itself under its lock.
    type: bool
    default: false
  executable:
    description:
      - The C(brackwen-config) to run, by path or from C(PATH).
    type: str
    default: brackwen-config
    aliases: [binary]
attributes:
  check_mode:
    support: full
    description: Runs the program with C(--dry-run), which writes nothing.
  diff_mode:
    support: full
    description: The record before and after, as JSON in the record's order.
  platform:
    support: full
    platforms: posix
notes:
  - The manual, C(man brackwen-config), says what each field holds and
    every message the program gives.
"""

EXAMPLES = r"""
- name: Brackwen's colours and welcome
  brackwen.config.record:
    path: /srv/brackwen/brackwen.cnf
    fields:
      BoxFore: 1
      BoxBack: 0
      Line1: "Welcome to {{ inventory_hostname }}"

- name: A new record, all eleven fields, with a backup of any old one
  brackwen.config.record:
    path: /srv/brackwen/brackwen.cnf
    backup: true
    fields:
      BoxFore: 1
      BoxBack: 0
      FillFore: 9
      FillBack: 0
      FillChar: 177
      DisplayFore: 14
      DisplayBack: 1
      Line1: Welcome to
      Line2: Brackwen
      Line3: ""
      Line4: Have a nice day
"""

RETURN = r"""
changed:
  description: Whether the record's bytes changed (or would, in check mode).
  returned: always
  type: bool
record:
  description: The eleven fields after the task, or as they would be in check mode.
  returned: success
  type: dict
  sample: {"BoxFore": 1, "BoxBack": 0, "FillFore": 9, "FillBack": 0, "FillChar": 177,
           "DisplayFore": 14, "DisplayBack": 1, "Line1": "Welcome to", "Line2": "Brackwen",
           "Line3": "", "Line4": "Have a nice day"}
backup_file:
  description: The copy of the bytes the write replaced, as the program named it.
  returned: when backup is true and the record changed
  type: str
  sample: /srv/brackwen/brackwen.cnf.20261231T120000Z~
"""

import json
import os
import re

from ansible.module_utils.basic import AnsibleModule

INTEGER = re.compile(r"^-?[0-9]+$")
PREFIX = "brackwen-config: "
NO_LOCK = "cannot lock; written without a lock"


def program_lines(err):
    """The program's own lines on stderr, without its name in front."""
    return [line[len(PREFIX):] if line.startswith(PREFIX) else line for line in err.strip().splitlines()]


def fail(module, err, fallback):
    lines = [line for line in program_lines(err) if NO_LOCK not in line]
    module.fail_json(msg="; ".join(lines) or fallback)


def run(module, args, data=None):
    command = [module.params["executable"], "-f", module.params["path"]] + args
    return module.run_command(command, data=data, binary_data=True, encoding="utf-8")


def parsed(module, out, what):
    """The program's one JSON object, or a clean failure showing what came."""
    try:
        value = json.loads(out)
    except ValueError:
        value = None
    if not isinstance(value, dict):
        module.fail_json(msg="brackwen-config %s gave output the module cannot read: %r" % (what, out[:500]))
    return value


def number_fields(module):
    """The fields that are numbers, as the program's own schema says."""
    rc, out, err = run(module, ["--schema"])
    if rc != 0:
        fail(module, err, "brackwen-config --schema failed")
    properties = parsed(module, out, "--schema").get("properties", {})
    return set(name for name, field in properties.items() if isinstance(field, dict) and field.get("type") == "integer")


def normalised(module, fields):
    """Numbers given as strings of integers are numbers; booleans are refused."""
    needs_types = any(isinstance(v, bool) or (isinstance(v, str) and INTEGER.match(v)) for v in fields.values())
    numbers = number_fields(module) if needs_types else set()
    out = {}
    for name, value in fields.items():
        if isinstance(value, bool):
            what = "number" if name in numbers else "value of the record"
            module.fail_json(msg="%s: a YAML boolean is not a %s" % (name, what))
        if name in numbers and isinstance(value, str) and INTEGER.match(value):
            value = int(value)
        out[name] = value
    return out


def as_text(record):
    """A record object as indented JSON in its own order, UTF-8 kept."""
    return json.dumps(record, indent=2, ensure_ascii=False) + "\n" if record else ""


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True),
            fields=dict(type="dict", required=True),
            backup=dict(type="bool", default=False),
            executable=dict(type="str", default="brackwen-config", aliases=["binary"]),
        ),
        supports_check_mode=True,
    )
    path = module.params["path"]
    if not os.path.isabs(path):
        module.fail_json(msg="path must be absolute, not '%s'" % path)
    module.params["executable"] = module.get_bin_path(module.params["executable"], required=True)
    if not module.params["fields"]:
        module.fail_json(msg="fields: no field given")
    fields = normalised(module, module.params["fields"])

    # One run: the program locks the record, reads, decides and writes.
    args = ["--set", "--json", "-v"]
    if module.params["backup"]:
        args.append("--backup")
    if module.check_mode:
        args.append("--dry-run")
    rc, out, err = run(module, args, data=json.dumps(fields, ensure_ascii=False))
    if rc != 0:
        fail(module, err, "brackwen-config --set failed with status %d" % rc)
    for line in program_lines(err):
        if NO_LOCK in line:
            module.warn(line)
    report = parsed(module, out, "--set")
    if not all(key in report for key in ("changed", "before", "after", "backup")):
        module.fail_json(msg="brackwen-config --set gave a report the module cannot read: %r" % out[:500])

    result = dict(changed=bool(report["changed"]), record=report["after"])
    if report["backup"]:
        result["backup_file"] = report["backup"]
    if module._diff:
        result["diff"] = dict(before=as_text(report["before"]), after=as_text(report["after"]),
                              before_header=path, after_header=path)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
