#!/usr/bin/python3
"""Checks trace log files against their line formats.

Usage: trace_check.py [--open-at-end] [--joined] FILE...

With --joined the files are the parts of one log, in order, checked as one.

Every file must start with "[BEGINLOG]" and end with "[ENDLOG]"; "[BEGIN]" and
"[END]" must balance and nest (with --open-at-end, scopes may still be open at
"[ENDLOG]"); the "[%15.6f]" stamps never decrease; each line is indented by
2 x (open scopes + k): k = 0 for BEGIN/END/BEGINLOG/ENDLOG, 1 for the first line
of a message and 2 for its further lines; a message's last line ends with the
two durations " (<ms>; <ms>)".
Prints "OK" and exits 0, or prints the first fault and exits 1.
"""
import re
import sys

LINE = re.compile(r'^\[(.{15})\]( *)(.*)$')
STAMP = re.compile(r'^ *\d+\.\d{6}$')
SCOPE = re.compile(r'^(.*) : (.*)\((-?\d+)\)')
DURATIONS = re.compile(r' \(\d+\.\d{6}; -?\d+\.\d{6}\)$')


def check(paths, open_at_end):
    text = ''
    for part in paths:
        with open(part, encoding='utf-8', errors='replace') as f:
            text += f.read()
    path = paths[-1]
    if not text.endswith('\n'):
        return 'no line end at the end'
    lines = text[:-1].split('\n')
    stack = []
    last = -1.0
    in_message = False
    for number, line in enumerate(lines, 1):
        where = '%s:%d: ' % (path, number)
        m = LINE.match(line)
        if not m or not STAMP.match(m.group(1)):
            return where + 'bad stamp: ' + line
        stamp = float(m.group(1))
        if stamp < last:
            return where + 'stamp goes back'
        last = stamp
        indent = len(m.group(2))
        body = m.group(3)
        if DURATIONS.fullmatch(' ' + body) and indent % 2 == 1:
            # An empty message: its durations follow the indent directly.
            indent -= 1
            body = ' ' + body
        if number == 1:
            if body != '[BEGINLOG]' or indent != 0:
                return where + 'first line is not [BEGINLOG]'
            continue
        if number == len(lines):
            if body != '[ENDLOG]':
                return where + 'last line is not [ENDLOG]'
            if stack and not open_at_end:
                return where + 'scopes still open at [ENDLOG]'
            if indent != 2 * len(stack):
                return where + 'bad indent'
            if in_message:
                return where + 'message not finished'
            continue
        if in_message:
            if indent != 2 * (len(stack) + 2):
                return where + 'bad indent in message'
            in_message = DURATIONS.search(body) is None
            continue
        if body.startswith('[BEGIN]'):
            s = SCOPE.match(body[len('[BEGIN]'):])
            if not s:
                return where + 'bad [BEGIN]'
            stack.append(s.groups())
            if indent != 2 * len(stack):
                return where + 'bad indent of [BEGIN]'
        elif body.startswith('[END]'):
            if not stack:
                return where + '[END] without [BEGIN]'
            s = SCOPE.match(body[len('[END]'):])
            if not s or s.groups() != stack[-1]:
                return where + '[END] does not close the innermost scope'
            if not re.search(r'\) Duration: \d+\.\d{6}$', body):
                return where + 'bad duration'
            if indent != 2 * len(stack):
                return where + 'bad indent of [END]'
            stack.pop()
        else:
            if not stack:
                return where + 'message outside a scope'
            if indent != 2 * (len(stack) + 1):
                return where + 'bad indent of message'
            in_message = DURATIONS.search(body) is None
    return None


def main():
    args = sys.argv[1:]
    open_at_end = '--open-at-end' in args
    joined = '--joined' in args
    files = [a for a in args if not a.startswith('--')]
    if not files:
        print('no files')
        return 1
    for group in ([files] if joined else [[f] for f in files]):
        fault = check(group, open_at_end)
        if fault:
            print(fault)
            return 1
    print('OK')
    return 0


if __name__ == '__main__':
    sys.exit(main())
