"""Runs the Python example of the README against the library: takes the code block that
follows the line "<!-- python example -->" and checks what it prints.

    readme_example.py README.md

It runs in a scratch directory of its own; the library is found through LD_LIBRARY_PATH.
"""
import pathlib
import re
import subprocess
import sys
import tempfile

readme = sys.argv[1]
text = pathlib.Path(readme).read_text(encoding="utf-8")
match = re.search(r"<!-- python example -->\s*```python\n(.*?)```", text, re.DOTALL)
if not match:
    sys.exit("no Python example in " + readme)
with tempfile.TemporaryDirectory(prefix="kova-python-") as directory:
    run = subprocess.run([sys.executable, "-c", match.group(1)], cwd=directory,
                         capture_output=True, text=True)
expected = "armadillo\n7\n"
if run.returncode != 0 or run.stdout != expected:
    sys.exit("the example printed %r (wanted %r), status %d\n%s"
             % (run.stdout, expected, run.returncode, run.stderr))
