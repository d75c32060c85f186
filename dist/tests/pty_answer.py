#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal as an operator at a terminal would,
answering every password prompt ("Enter password:") with PASSWORD. Prints
what the terminal showed, then a last line "prompts: N"; exits with the
command's status (124 when it runs past 120 s).

  pty_answer.py PASSWORD COMMAND [ARG...]
"""
import os
import pty
import select
import sys
import time

PROMPT = b"Enter password:"


def main():
    password, command = sys.argv[1].encode(), sys.argv[2:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown, prompts, answered = b"", 0, 0
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:  # the terminal closed: the command ended
                break
            if not data:
                break
            shown += data
        prompts = shown.count(PROMPT)
        while answered < prompts:
            os.write(fd, password + b"\n")
            answered += 1
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        sys.stdout.write(shown.decode(errors="replace") + "\nprompts: %d\n" % prompts)
        return 124
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    sys.stdout.write(shown.decode(errors="replace").replace("\r\n", "\n") + "\nprompts: %d\n" % prompts)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
