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
  - It reads the record with C(brackwen-config --show --json), decides
    whether anything changes with C(--diff --json) (in check mode too) and
    writes with one C(--load --json -v), so the program's ranges, code page,
    link rules and in-place write all hold, and its messages are the task's.
  - A record is written only when its bytes change; a second run reports ok
    and leaves the file, its inode and its time alone.
version_added: 1.0.0
author:
  - Brackwen developers
options:
  path:
    description:
      - The record, an absolute path.
    type: path
    required: true
  fields:
    description:
      - The fields to set, by the record's own names (C(BoxFore),
        C(BoxBack), C(FillFore), C(FillBack), C(FillChar), C(DisplayFore),
        C(DisplayBack), C(Line1) to C(Line4)).
      - On an existing record only these change; a new record (missing, or
        shorter than 174 bytes) needs all eleven.
      - A number field may be given as a string of an integer, as a Jinja
        template yields it; a YAML boolean is refused.
    type: dict
    required: true
  backup:
    description:
      - Before a change, copy the record's bytes beside it as
        C(RECORD.<UTC time>~), made by the program itself.
    type: bool
    default: false
  binary:
    description:
      - The C(brackwen-config) to run, by path or from C(PATH).
    type: str
    default: brackwen-config
notes:
  - Supports check mode and diff mode; the diff's before and after are the
    record as JSON objects.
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
  description: The copy of the old record, as the program named it.
  returned: when backup is true and the record changed
  type: str
  sample: /srv/brackwen/brackwen.cnf.20261231T120000Z~
"""

import json
import os
import re

from ansible.module_utils.basic import AnsibleModule

NUMBER_FIELDS = ("BoxFore", "BoxBack", "FillFore", "FillBack", "FillChar", "DisplayFore", "DisplayBack")
INTEGER = re.compile(r"^-?[0-9]+$")


def program_message(err, fallback):
    """The program's own message, without its name in front."""
    lines = [line[len("brackwen-config: "):] if line.startswith("brackwen-config: ") else line
             for line in err.strip().splitlines()]
    return "; ".join(lines) or fallback


def normalised(module, fields):
    """Numbers given as strings of integers are numbers; booleans are refused."""
    out = {}
    for name, value in fields.items():
        if name in NUMBER_FIELDS:
            if isinstance(value, bool):
                module.fail_json(msg="%s: a YAML boolean is not a number" % name)
            if isinstance(value, str) and INTEGER.match(value):
                value = int(value)
        out[name] = value
    return out


def run(module, binary, args, data=None):
    command = [binary, "-f", module.params["path"]] + args
    return module.run_command(command, data=data, binary_data=True, encoding="utf-8")


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True),
            fields=dict(type="dict", required=True),
            backup=dict(type="bool", default=False),
            binary=dict(type="str", default="brackwen-config"),
        ),
        supports_check_mode=True,
    )
    path = module.params["path"]
    if not os.path.isabs(path):
        module.fail_json(msg="path must be absolute, not '%s'" % path)
    binary = module.get_bin_path(module.params["binary"], required=True)
    fields = normalised(module, module.params["fields"])

    rc, out, err = run(module, binary, ["--show", "--json"])
    if rc == 0:
        merged = json.loads(out)
        merged.update(fields)
    else:
        # No record to start from: a missing one, a short one, or one the
        # program refuses to read; all eleven fields are needed, and the
        # program's --diff below says whether the path itself is refused.
        missing = [name for name in NUMBER_FIELDS + ("Line1", "Line2", "Line3", "Line4") if name not in fields]
        if missing:
            module.fail_json(msg="%s; a new record needs all eleven fields (missing %s)"
                             % (program_message(err, "cannot read the record"), ", ".join(missing)))
        merged = fields
    text = json.dumps(merged)

    rc, out, err = run(module, binary, ["--diff", "--json"], data=text)
    if rc not in (0, 1):
        module.fail_json(msg=program_message(err, "brackwen-config --diff failed"))
    answer = json.loads(out)
    result = dict(changed=answer["changed"], record=answer["after"])
    if module._diff:
        result["diff"] = dict(before=answer["before"] or {}, after=answer["after"])

    if answer["changed"] and not module.check_mode:
        args = ["--load", "--json", "-v"] + (["--backup"] if module.params["backup"] else [])
        rc, out, err = run(module, binary, args, data=text)
        if rc != 0:
            module.fail_json(msg=program_message(err, "brackwen-config --load failed"))
        for line in out.splitlines():
            if line.startswith("backup: "):
                result["backup_file"] = line[len("backup: "):]
        if out.strip() == "unchanged":
            result["changed"] = False  # another run wrote the same bytes meanwhile
    module.exit_json(**result)


if __name__ == "__main__":
    main()
