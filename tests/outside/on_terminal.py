"""Runs a command on a terminal of its own (a pty), as an operator at a console would.

  on_terminal.py KEY COMMAND...

Once the command has printed "Press" (its key pause; a console may draw the text with cursor
moves between the words), KEY is typed: "x" for a key, "ctrl-c" for Ctrl-C. Exits with the
command's status, or 124 if it is still running after 60 seconds.
"""
import os
import pty
import re
import select
import sys
import time

key = b"\x03" if sys.argv[1] == "ctrl-c" else sys.argv[1].encode()
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
seen = b""
typed = False
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            data = os.read(fd, 4096)
        except OSError:
            data = b""
        if not data:
            break
        seen += data
    if not typed and b"Press" in re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", seen):
        time.sleep(0.2)
        os.write(fd, key)
        typed = True
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        sys.exit(os.waitstatus_to_exitcode(status))
else:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    sys.exit(124)
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
