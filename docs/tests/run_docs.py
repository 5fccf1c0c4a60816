#!/usr/bin/env python3
"""Runs the examples of the user's guides as printed, and checks the script
language reference against the script player's command table.

  run_docs.py run BIN_DIR SAMPLES_DIR GUIDE.md...
      Every fenced block of a guide is one of:
        ```fs NAME      a script: written to NAME in the guide's scratch folder
        ```console      a shell session: each "$ " line runs in bash in that
                        folder; the lines after it up to the next "$ " are its
                        output (stdout and stderr), where a line "..." stands
                        for any number of lines and "..." inside a line for any
                        text. A command exits 0 unless its line ends in the
                        comment "# exit status N".
        ```text         shown only (syntax summaries)
      Any other block, indented blocks included, is an error: whatever a guide
      prints as a command runs here. The blocks of one guide run in order in
      one scratch folder that holds the project's samples and the input files
      the guides name, made by ImageMagick, sox and GStreamer.

  run_docs.py reference KEYWORDS.cpp GUIDE.md FLIVOSCW
      Every command of the table has a row "| `NAME` | `PARAMETERS` | ..." in
      the guide (one row may name several commands: "`A`, `B`") with the
      table's parameter text, and every such row names commands that exist.
      Every command that the script player refuses without a window, run
      alone, is marked **window** in its row.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

BLOCK_TIMEOUT_S = 120


def fenced_blocks(path):
    """(line number, info string, lines) of each fenced block; indented
    code blocks outside fences are reported as errors."""
    blocks, errors = [], []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("```"):
            indent = len(line) - len(line.lstrip())  # a block inside a list item
            info = line.strip()[3:].strip()
            start = i + 1
            i += 1
            body = []
            while i < len(lines) and not lines[i].lstrip().startswith("```"):
                text = lines[i]
                body.append(text[indent:] if not text[:indent].strip() else text.lstrip())
                i += 1
            blocks.append((start, info, body))
            i += 1
            previous_blank = False
            continue
        if previous_blank and line.startswith("    ") and line.strip() and not line.lstrip().startswith(("-", "|")):
            errors.append(f"{path}:{i + 1}: indented code block (fence it as fs, console or text)")
        previous_blank = not line.strip()
        i += 1
    return blocks, errors


# ---- the command reference against the command table

def table_commands(keywords_cpp):
    text = open(keywords_cpp, encoding="utf-8").read()
    return dict(re.findall(r'^\s*\{"([A-Z]+)", "([^"]*)", Cmd\w+\},', text, re.M))


def reference_rows(guide):
    """{command: parameters} from the rows of the guide's command tables, and
    the commands whose row says they need the window."""
    rows, window, errors = {}, set(), []
    for number, line in enumerate(open(guide, encoding="utf-8"), 1):
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if len(cells) < 3 or not re.fullmatch(r"`[A-Z]+`(, `[A-Z]+`)*", cells[0]):
            continue
        params = cells[1]
        if not (params.startswith("`") and params.endswith("`")):
            errors.append(f"{guide}:{number}: parameters of {cells[0]} are not in backticks")
            continue
        for name in re.findall(r"`([A-Z]+)`", cells[0]):
            if name in rows:
                errors.append(f"{guide}:{number}: {name} has a second row")
            rows[name] = params[1:-1].replace("\\|", "|")
            if "**window**" in cells[2]:
                window.add(name)
    return rows, window, errors


def needs_window(flivoscw, name):
    """True when the command, alone on a line, stops for want of a window."""
    with tempfile.TemporaryDirectory(prefix="flivo-docs-") as folder:
        with open(os.path.join(folder, "alone.fs"), "w") as f:
            f.write(name + "\n")
        env = dict(os.environ, FLIVO_HEADLESS="1", FLIVO_TEST_CLOCK="1")
        done = subprocess.run([flivoscw, "alone.fs"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        return b"A window hasn't been created yet" in done.stdout


def check_reference(keywords_cpp, guide, flivoscw):
    flivoscw = os.path.abspath(flivoscw)
    table = table_commands(keywords_cpp)
    if len(table) < 100:
        return [f"{keywords_cpp}: only {len(table)} commands read from the table"]
    rows, window, errors = reference_rows(guide)
    for name, params in table.items():
        if name not in rows:
            errors.append(f"{guide}: no row for {name} ({params})")
        elif rows[name] != params:
            errors.append(f"{guide}: {name} shows `{rows[name]}`, the table reads `{params}`")
    for name in rows:
        if name not in table:
            errors.append(f"{guide}: {name} is no command of the script player")
    unmarked = [name for name in table if name not in window]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for name, needs in zip(unmarked, pool.map(lambda n: needs_window(flivoscw, n), unmarked)):
            if needs:
                errors.append(f"{guide}: {name} needs the window, its row does not say **window**")
    return errors


# ---- running the guides' examples

def run(command, cwd, **kw):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def make_inputs(folder, samples):
    """The input files the guides name, made by outside tools."""
    for name in os.listdir(samples):
        if name.startswith("rose"):
            shutil.copy(os.path.join(samples, name), folder)
    os.makedirs(os.path.join(folder, "frames"))
    run(["convert", "-size", "64x48", "xc:navy", "-fill", "yellow", "-draw", "circle 32,24 40,24",
         "frames/shot01.bmp"], folder)
    for n in range(2, 25):
        shutil.copy(os.path.join(folder, "frames/shot01.bmp"), os.path.join(folder, f"frames/shot{n:02d}.bmp"))
    run(["convert", "rose01.gif", "-resize", "160x120!", "in.gif"], folder)
    for n in range(0, 100):
        shutil.copy(os.path.join(folder, "in.gif"), os.path.join(folder, f"name{n:03d}.gif"))
    os.makedirs(os.path.join(folder, "pals"))
    run(["convert", "rose12.gif", "-colors", "64", "pals/pal.bmp"], folder)
    # A short AVI with sound: ten frames of GStreamer's test picture and tone.
    run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=10", "!",
         "video/x-raw,format=BGR,width=160,height=120,framerate=10/1", "!", "mux.",
         "audiotestsrc", "num-buffers=10", "samplesperbuffer=1103", "!",
         "audio/x-raw,format=S16LE,rate=11025,channels=1", "!", "mux.",
         "avimux", "name=mux", "!", "filesink", "location=in.avi"], folder)
    for name in ("hints.txt", "my hints.txt", "tmp hints.txt"):
        open(os.path.join(folder, name), "w").write("")
    run(["sox", "-n", "-r", "11025", "-b", "8", "-c", "1", "tone.wav", "synth", "1", "sine", "300"], folder)
    run(["sox", "-n", "-r", "11025", "-b", "8", "-c", "1", "long.wav", "synth", "5", "sine", "500"], folder)


def expected_status(command):
    m = re.search(r"#\s*exit status (\d+)\s*$", command)
    return int(m.group(1)) if m else 0


def output_matches(expected, actual):
    """Line-wise match; "..." alone matches any lines, inside a line any text."""
    def line_re(line):
        return re.compile("^" + ".*".join(re.escape(p) for p in line.split("...")) + "$")

    def match(e, a):
        if not e:
            return not a
        if e[0] == "...":
            return any(match(e[1:], a[k:]) for k in range(len(a) + 1))
        return bool(a) and bool(line_re(e[0]).match(a[0])) and match(e[1:], a[1:])

    return match(expected, actual)


def clean(lines):
    lines = [l.rstrip() for l in lines]
    while lines and not lines[-1]:
        lines.pop()
    while lines and not lines[0]:
        lines.pop(0)
    return lines


def run_console(block, folder, env):
    """Runs a session block; a list of failures."""
    steps = []  # (command, expected output lines)
    for line in block:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
    marker = "@@flivo-docs-status@@"
    script = ["exec 2>&1"]
    for command, _ in steps:
        script += [command, f'echo "{marker} $?"']
    try:
        out = subprocess.run(["bash", "-c", "\n".join(script)], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, timeout=BLOCK_TIMEOUT_S).stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return [f"timed out after {BLOCK_TIMEOUT_S} s"]
    pieces = out.split("\n")
    failures, k = [], 0
    for command, expected in steps:
        got = []
        while k < len(pieces) and not pieces[k].startswith(marker):
            got.append(pieces[k].replace("\r", ""))
            k += 1
        if k >= len(pieces):
            failures.append(f"$ {command}: the session ended early")
            break
        status = int(pieces[k].split()[1])
        k += 1
        if status != expected_status(command):
            failures.append(f"$ {command}: exit status {status}, expected {expected_status(command)}\n" +
                            "\n".join(got))
        if not output_matches(clean(expected), clean(got)):
            failures.append(f"$ {command}: output differs\n--- expected\n" + "\n".join(clean(expected)) +
                            "\n--- got\n" + "\n".join(clean(got)))
    return failures


def run_guide(guide, bin_dir, samples):
    blocks, errors = fenced_blocks(guide)
    folder = tempfile.mkdtemp(prefix="flivo-docs-")
    try:
        make_inputs(folder, samples)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("FLIVO_", "SDL_")) and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(PATH=os.path.abspath(bin_dir) + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                   HOME=folder, LC_ALL="C", TMPDIR=folder)
        for line, info, body in blocks:
            kind = info.split()
            if kind and kind[0] == "fs" and len(kind) == 2:
                with open(os.path.join(folder, kind[1]), "w", encoding="utf-8") as f:
                    f.write("\n".join(body) + "\n")
            elif kind == ["console"]:
                errors += [f"{guide}:{line}: {e}" for e in run_console(body, folder, env)]
            elif kind != ["text"]:
                errors.append(f"{guide}:{line}: a block marked '{info}' (use fs NAME, console or text)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return errors


def main(argv):
    if len(argv) == 5 and argv[1] == "reference":
        errors = check_reference(argv[2], argv[3], argv[4])
    elif len(argv) >= 5 and argv[1] == "run":
        errors = []
        for guide in argv[4:]:
            errors += run_guide(guide, argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
