#!/usr/bin/env python3
"""numora-calc at a terminal, through a pseudo-terminal: the prompt, a line edited with
the arrow keys and Backspace, the history recalled with Up, a blank line, and Ctrl-D.

Usage: terminal_test.py NUMORA_CALC
"""
import os
import pty
import re
import select
import signal
import sys
import tempfile
import termios
import time

LEFT = "\x1b[D"
UP = "\x1b[A"
BACKSPACE = "\x7f"
PROMPT = b"> "


class Session:
    def __init__(self, program, home):
        env = dict(os.environ, TERM="xterm", HOME=home, LC_ALL="C.UTF-8")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(program, [program], env)
        self.seen = b""

    def read_until(self, predicate, limit=10.0):
        end = time.monotonic() + limit
        while not predicate(self.seen):
            if time.monotonic() > end:
                return False
            # A short wait: what is asked may change with no output (the terminal's mode).
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 4096)
            except OSError:  # the program has ended and the terminal closed
                return predicate(self.seen)
            if not data:
                return predicate(self.seen)
            self.seen += data
        return True

    # The editor waits for keys: its prompt is the last thing shown and the terminal is in
    # its raw mode. Keys typed before that would meet the terminal's own line editing.
    def waiting(self, newlines):
        def ready(seen):
            raw = not termios.tcgetattr(self.fd)[3] & termios.ICANON
            return seen.count(b"\n") >= newlines and seen.endswith(PROMPT) and raw
        return self.read_until(ready)

    # Types the keys of one line, Enter last, and waits for its answer and the next prompt
    # (the echoed line's end and the answer's).
    def line(self, keys):
        newlines = self.seen.count(b"\n") + 2
        os.write(self.fd, keys.encode())
        return self.waiting(newlines)

    # Ctrl-D on the empty line; the exit status, or None when the program did not end.
    def end(self):
        os.write(self.fd, b"\x04")
        limit = time.monotonic() + 10.0
        while time.monotonic() < limit:
            self.read_until(lambda seen: False, limit=0.1)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                return os.waitstatus_to_exitcode(status)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None


def answers(seen):
    """The lines of the session that are answers: numbers, or empty between prompts."""
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", seen).decode(errors="replace")
    return [row for row in text.replace("\r", "").split("\n") if not row.startswith(">")]


def main():
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as home:
        s = Session(program, home)
        if not s.waiting(0):
            print(f"FAIL no prompt; the terminal showed {s.seen!r}")
            return 1
        steps = [
            # typed: 1+3, Left, Backspace (the +), 2: the line is 123
            "1+3" + LEFT + BACKSPACE + "2\r",
            "7*6\r",
            # Up twice: the line before the last
            UP + UP + "\r",
            # Up once: the last line again, changed at its end
            UP + "+1\r",
            "  \r",
        ]
        for keys in steps:
            if not s.line(keys):
                failures.append(f"no prompt after {keys!r}")
                break
        status = s.end()
    got = answers(s.seen)
    want = ["123", "42", "123", "124", ""]
    if got[: len(want)] != want:
        failures.append(f"answers {got!r}, wanted {want!r} first")
    if status != 0:
        failures.append(f"exit status {status} after Ctrl-D")
    for failure in failures:
        print("FAIL " + failure)
    print(f"terminal showed: {s.seen!r}")
    if not failures:
        print("numora-calc at a terminal: prompt, editing, history and Ctrl-D as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
