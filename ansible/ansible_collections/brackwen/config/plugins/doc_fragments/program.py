# -*- coding: utf-8 -*-
# What every module of the collection says of the program it runs.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  executable:
    description:
      - The C(brackwen-config) to run, by path or from C(PATH).
    type: str
    default: brackwen-config
    aliases: [binary]
attributes:
  platform:
    support: full
    platforms: posix
"""
