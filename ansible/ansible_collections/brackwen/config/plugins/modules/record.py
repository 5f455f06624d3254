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
  - It runs C(brackwen-config --set --json -v) once (with C(--backup) and,
    in check mode, C(--dry-run)), the fields as one JSON object on standard
    input; C(--schema) runs before it when a value is an integer, a string
    or a boolean, to judge it by its field's kind and a text by its length.
    The program locks the record, reads it, decides and writes in that one
    step, so a change that a colleague, a cron job or another task makes
    meanwhile to another field is kept, and the program's ranges, code
    page, link rules and in-place write all hold; its messages are the
    task's.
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
      - >-
        A number field may be given as a string of an integer, as a Jinja
        template yields it, and an integer given for a text field is its
        decimal text (C(Line3: 42) stores C("42")), with a warning naming the
        field and the text stored: YAML reads an unquoted C(12:30), C(017) or
        C(0x1F) as the number 750, 15 or 31, so quote such a value to keep
        it as written. The kinds come from C(brackwen-config --schema).
      - A text longer than its field holds (its C(maxLength) in
        C(brackwen-config --schema)) is refused naming the field, and a
        string for a number that is not a whole number in decimal digits is
        refused as the program refuses it on its command line.
      - A YAML boolean (C(yes), C(no), C(true), C(off) ...) is refused; quote
        it to store the word.
      - A float goes to the program as a JSON number for it to judge
        (C(3.0) is 3, C(1.5) is refused naming the field).
    type: dict
    required: true
  backup:
    description:
      - Before a change, copy the bytes the write replaces beside the record
        as C(RECORD.<UTC time>~) (or C(RECORD.<UTC time>.XXXXXX~) when that
        name is taken), made by the program itself under its lock.
    type: bool
    default: false
extends_documentation_fragment:
  - brackwen.config.program
attributes:
  check_mode:
    support: full
    description: Runs the program with C(--dry-run), which writes nothing.
  diff_mode:
    support: full
    description: The record before and after, as JSON in the record's order.
notes:
  - M(brackwen.config.record_info) reads a record without changing it.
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

import errno
import json
import math
import re
import sys
import unicodedata

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.six import integer_types, string_types
from ansible_collections.brackwen.config.plugins.module_utils.program import (
    faults, parsed, pass_on_notes, prepared, run)

# What a Jinja template yields for a number: the whole text an integer.
INTEGER = re.compile(r"-?[0-9]+\Z")
# The characters of a value a message shows, as many as the program's own.
SHOWN = 200


def field_schemas(module):
    """Each field's schema (its type, a text's maxLength), as the program's own --schema gives it."""
    rc, out, err = run(module, ["--schema"])
    if rc != 0:
        refuse(module, err, "brackwen-config --schema failed")
    properties = parsed(module, out, "--schema").get("properties", {})
    return dict((name, field) for name, field in properties.items() if isinstance(field, dict))


def refuse(module, err, fallback):
    """Fails with the program's words. It reads the fields as JSON on its
    standard input, which is the module's plumbing: the option the play
    gave them in is named instead."""
    module.fail_json(msg="; ".join(faults(err)).replace("standard input", "fields") or fallback)


def is_integer(value):
    return isinstance(value, integer_types) and not isinstance(value, bool)


def needs_schema(value):
    # A float, a list or a null is the program's alone to judge.
    return isinstance(value, bool) or is_integer(value) or isinstance(value, string_types)


def quoted(text):
    """A value in single quotes as the program's messages show one: a
    control character as its bytes in hexadecimal (\\x09), cut after SHOWN
    characters."""
    def shown(c):
        if unicodedata.category(c) not in ("Cc", "Cf"):
            return c
        return "".join("\\x%02x" % byte for byte in bytearray(c.encode("utf-8", "surrogatepass")))
    return "'%s%s'" % ("".join(shown(c) for c in text[:SHOWN]), "..." if len(text) > SHOWN else "")


def within(module, name, text, schema):
    """Refuses a text longer than its field holds, before the program reads it."""
    limit = schema.get("maxLength")
    if is_integer(limit) and len(text) > limit:
        module.fail_json(msg="%s: %d characters, at most %d" % (name, len(text), limit))
    return text


def judged(module, name, value, schema):
    """One field's value as the program takes it: a string of an integer
    for a number is that number, an integer for a text its decimal text
    (with Ansible's warning), a boolean refused; anything else (floats too)
    is the program's to judge."""
    kind = schema.get("type")
    # YAML's yes, no, on and off are booleans too: never a 1 or a "True".
    # A name the schema lacks goes on, for the program to name it.
    if isinstance(value, bool) and kind == "integer":
        module.fail_json(msg="%s: a YAML boolean is not a number" % name)
    if isinstance(value, bool) and kind == "string":
        module.fail_json(msg="%s: a YAML boolean is not a text (quote it to keep the word)" % name)
    if isinstance(value, float) and (math.isinf(value) or math.isnan(value)):
        # JSON has no such number: the program would see only text it cannot read.
        module.fail_json(msg="%s: %s is not a number the record can hold" % (name, value))
    if kind == "integer" and isinstance(value, string_types):
        # Said here, so that the value is quoted once and not as its JSON.
        if not INTEGER.match(value):
            module.fail_json(msg="%s: %s is not a whole number" % (name, quoted(value)))
        return int(value)
    if kind == "string" and is_integer(value):
        # YAML reads 12:30, 017 and 0x1F as 750, 15 and 31 before the module
        # sees them: the play's author is told what was stored.
        text = within(module, name, str(value), schema)
        module.warn("%s: the value %d (type int) in a string field was converted to %s (type string). If this does "
                    "not look like what you expect, quote the entire value to ensure it does not change."
                    % (name, value, quoted(text)))
        return text
    if kind == "string" and isinstance(value, string_types):
        return within(module, name, value, schema)
    return value


def normalised(module, fields):
    """The fields as the program takes them, judged by the kinds --schema gives."""
    schemas = field_schemas(module) if any(needs_schema(v) for v in fields.values()) else {}
    return dict((name, judged(module, name, value, schemas.get(name, {}))) for name, value in fields.items())


def sent(module, args, fields):
    """The program's run with the fields as its JSON input. Ansible's
    run_command writes all of it before reading a word back, so input
    longer than the program reads breaks the pipe when the program stops:
    said in the play's terms, not the pipe's."""
    try:
        return run(module, args, data=json.dumps(fields, ensure_ascii=False), handle_exceptions=False)
    except (IOError, OSError) as error:
        if error.errno == errno.EPIPE:
            module.fail_json(msg="fields: too long for brackwen-config to read")
        module.fail_json(msg="cannot run %s: %s" % (module.params["executable"], error))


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
    # A template's string of 5000 digits is a number for the program to
    # judge (out of range, in its words), not a ValueError from Python's
    # guard on converting long integers.
    if hasattr(sys, "set_int_max_str_digits"):
        sys.set_int_max_str_digits(0)
    path = prepared(module)
    if not module.params["fields"]:
        module.fail_json(msg="fields: no field given")
    fields = normalised(module, module.params["fields"])

    # One run: the program locks the record, reads, decides and writes.
    args = ["--set", "--json", "-v"]
    if module.params["backup"]:
        args.append("--backup")
    if module.check_mode:
        args.append("--dry-run")
    rc, out, err = sent(module, args, fields)
    if rc != 0:
        refuse(module, err, "brackwen-config --set failed with status %d" % rc)
    pass_on_notes(module, err)
    report = parsed(module, out, "--set")
    if not all(key in report for key in ("changed", "before", "after", "backup")):
        module.fail_json(msg="brackwen-config --set gave a report the module cannot read: %r" % out[:500])

    result = dict(changed=bool(report["changed"]), record=report["after"])
    if report["backup"]:
        result["backup_file"] = report["backup"]
    if module._diff:  # pylint: disable=protected-access  # how a module is asked for its diff
        result["diff"] = dict(before=as_text(report["before"]), after=as_text(report["after"]),
                              before_header=path, after_header=path)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
