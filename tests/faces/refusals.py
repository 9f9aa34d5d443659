"""Every face refuses a bad value of every world parameter in the same words.

The parameters are read from the runner's --help (which is written from the
parameter table), each is given values no face takes, and the runner, the
window's command line, Python's World() and the WebAssembly runner under
Node.js must all say the same thing after the name each gives the value
("--cell-size", "cell_size"). A face whose build is switched off is left
out and said so; the runner is always there.

    refusals.py --runner PATH [--window PATH] [--python-path DIR] [--node-runner PATH]
"""
import argparse
import os
import re
import subprocess
import sys

# Values no whole-number parameter takes (one beyond every range, one that
# is no number) and none that takes words.
WHOLE_BAD = ["99999999999", "x"]
WORD_BAD = ["x"]


def parameters(runner):
    """(option, words or None) for every parameter the help lists under the
    world's set-up, every step, and the seed."""
    text = subprocess.run([runner, "--help"], capture_output=True, text=True, check=True).stdout
    found, section = [], None
    for line in text.splitlines():
        if not line.startswith(" "):
            section = line
            continue
        m = re.match(r"  --([a-z-]+) (\S+)", line)
        if not m or (section not in ("World set-up:", "Every step:") and m.group(1) != "seed"):
            continue
        metavar = m.group(2)
        found.append((m.group(1), metavar.split("|") if "|" in metavar else None))
    return found


def after_name(message, name):
    """The refusal without the face's program prefix and the name it gives."""
    message = message.strip()
    head = f"{name}: "
    at = message.find(head)
    return message[at + len(head):] if at >= 0 else "(no refusal of " + name + "): " + message


def command_line(program, option, value, prefix=()):
    done = subprocess.run([*prefix, program, f"--{option}", value], capture_output=True, text=True,
                          env={k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")},
                          timeout=60)
    if done.returncode != 2:
        return f"(exit status {done.returncode}) {done.stderr.strip()}"
    return after_name(done.stderr, f"--{option}")


def python_world(path, option, value, words):
    column = option.replace("-", "_")
    given = repr(value) if words or not re.fullmatch(r"-?\d+", value) else value
    code = ("import torvella\n"
            "try:\n"
            f"    torvella.World(**{{{column!r}: {given}}})\n"
            "except (ValueError, TypeError) as e:\n"
            "    print(type(e).__name__, e)\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60,
                          env={**os.environ, "PYTHONPATH": path})
    kind, _, message = done.stdout.strip().partition(" ")
    if kind != "ValueError":
        return None  # Python refuses a value of another type before its range: no bad value to compare
    return after_name(message, column)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--window")
    parser.add_argument("--python-path")
    parser.add_argument("--node-runner")
    args = parser.parse_args()
    faces = {"window": args.window, "Python": args.python_path, "page's runner": args.node_runner}
    for face, where in faces.items():
        if not where or not os.path.exists(where):
            print(f"refusals: the {face} is not built here; compared without it")
    failed = 0
    table = parameters(args.runner)
    if len(table) < 9:
        print(f"refusals: only {len(table)} parameters found in the runner's --help")
        return 1
    for option, words in table:
        for value in (WORD_BAD if words else WHOLE_BAD):
            said = {"runner": command_line(args.runner, option, value)}
            # The window's panel gives its drawing the size.
            if args.window and os.path.exists(args.window) and option not in ("width", "height"):
                said["window"] = command_line(args.window, option, value)
            if args.python_path and os.path.exists(args.python_path):
                refused = python_world(args.python_path, option, value, words)
                if refused is not None:
                    said["Python"] = refused
            if args.node_runner and os.path.exists(args.node_runner):
                said["page's runner"] = command_line(args.node_runner, option, value, prefix=("node",))
            if len(set(said.values())) != 1 or "not accepted" not in said["runner"]:
                failed += 1
                print(f"refusals: --{option} {value!r} is refused in different words:")
                for face, message in said.items():
                    print(f"  {face}: {message}")
    print(f"refusals: {len(table)} parameters, {'all faces alike' if not failed else f'{failed} differ'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
