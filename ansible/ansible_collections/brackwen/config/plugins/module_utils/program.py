# -*- coding: utf-8 -*-
# What the collection's modules share: running brackwen-config on the
# task's record and turning what it says into the task's result, in the
# program's own words.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

PREFIX = "brackwen-config: "
# The program's note that the record's file system cannot lock: a warning,
# never the task's failure.
NO_LOCK = "this file system cannot lock"


def program_lines(err):
    """The program's own lines on stderr, without its name in front."""
    return [line[len(PREFIX):] if line.startswith(PREFIX) else line for line in err.strip().splitlines()]


def faults(err):
    """The lines that say what went wrong, notes left out."""
    return [line for line in program_lines(err) if NO_LOCK not in line]


def pass_on_notes(module, err):
    for line in program_lines(err):
        if NO_LOCK in line:
            module.warn(line)


def fail(module, err, fallback):
    module.fail_json(msg="; ".join(faults(err)) or fallback)


def prepared(module):
    """Refuses a relative path, and finds the program before anything runs."""
    path = module.params["path"]
    if not os.path.isabs(path):
        module.fail_json(msg="path must be absolute, not '%s'" % path)
    module.params["executable"] = module.get_bin_path(module.params["executable"], required=True)
    return path


def run(module, args, data=None, **options):
    command = [module.params["executable"], "-f", module.params["path"]] + args
    return module.run_command(command, data=data, binary_data=True, encoding="utf-8", **options)


def parsed(module, out, what):
    """The program's one JSON object, or a clean failure showing what came."""
    try:
        value = json.loads(out)
    except ValueError:
        value = None
    if not isinstance(value, dict):
        module.fail_json(msg="brackwen-config %s gave output the module cannot read: %r" % (what, out[:500]))
    return value
