#!/usr/bin/python
# -*- coding: utf-8 -*-
# brackwen.config.record_info: Brackwen's record as brackwen-config reads
# it, for a play to report or assert on; it changes nothing.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: record_info
short_description: Read Brackwen's configuration record
description:
  - Reads the 174-byte record that Brackwen reads (C(brackwen.cnf)) through
    C(brackwen-config) itself, and returns its eleven fields, or that there
    is no record there.
  - It runs C(brackwen-config --show --json) once. The program holds its
    shared lock while it reads, so the fields never come from half of
    another writer's save.
  - It changes nothing, in check mode or out of it.
version_added: 1.0.0
author:
  - Brackwen developers
requirements:
  - C(brackwen-config) on the managed host, the version this collection
    comes with or later (it needs C(--show --json)).
options:
  path:
    description:
      - The record, an absolute path.
    type: path
    required: true
extends_documentation_fragment:
  - brackwen.config.program
attributes:
  check_mode:
    support: full
    description: It changes nothing, so check mode runs it as always.
  diff_mode:
    support: none
    description: It changes nothing, so there is no difference to show.
notes:
  - A missing record is not a failure; C(exists) says so. A path whose
    directory is missing, a file too short to be a record, a record's text
    instead of a record, and a link the program refuses fail the task with
    the program's own message.
  - M(brackwen.config.record) sets fields.
"""

EXAMPLES = r"""
- name: Each host's record
  brackwen.config.record_info:
    path: /srv/brackwen/brackwen.cnf
  register: brackwen

- name: Every host that has a record greets by its name
  ansible.builtin.assert:
    that:
      - brackwen.record.Line1 == "Welcome to " ~ inventory_hostname
    fail_msg: "{{ inventory_hostname }} says {{ brackwen.record.Line1 }}"
  when: brackwen.exists

- name: The hosts with no record yet
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} has no record at /srv/brackwen/brackwen.cnf"
  when: not brackwen.exists
"""

RETURN = r"""
exists:
  description: Whether the record is there; false when nothing is at the
    path. A file there that is no record fails the task instead.
  returned: success
  type: bool
  sample: true
record:
  description: The eleven fields in the record's order, numbers as stored
    (out of range too), texts without their fill blanks; null when the
    record does not exist.
  returned: success
  type: dict
  sample: {"BoxFore": 1, "BoxBack": 0, "FillFore": 9, "FillBack": 0, "FillChar": 177,
           "DisplayFore": 14, "DisplayBack": 1, "Line1": "Welcome to", "Line2": "Brackwen",
           "Line3": "", "Line4": "Have a nice day"}
"""

import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.brackwen.config.plugins.module_utils.program import (
    fail, faults, parsed, pass_on_notes, prepared, run)

# What the program says, and only that, when nothing is at the record's
# last name; the path between is shown escaped, so only its ends are matched.
MISSING = re.compile(r"cannot open .*: No such file or directory\Z", re.DOTALL)


def missing(rc, out, err):
    lines = faults(err)
    return rc == 2 and not out.strip() and len(lines) == 1 and MISSING.match(lines[0]) is not None


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True),
            executable=dict(type="str", default="brackwen-config", aliases=["binary"]),
        ),
        supports_check_mode=True,
    )
    prepared(module)
    # One run: the program's shared lock covers the whole read.
    rc, out, err = run(module, ["--show", "--json"])
    if missing(rc, out, err):
        module.exit_json(changed=False, exists=False, record=None)
    if rc != 0:
        fail(module, err, "brackwen-config --show failed with status %d" % rc)
    pass_on_notes(module, err)
    module.exit_json(changed=False, exists=True, record=parsed(module, out, "--show"))


if __name__ == "__main__":
    main()
