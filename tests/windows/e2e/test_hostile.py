"""Hostile conditions around a write under Wine, the rows of the table of
tests/core/cli_hostile_posix_test.cpp that apply here: closed standard
streams, a trace that is the image (by its name, .\\NAME, a hard link) or
another image of the folder, two writes sharing a trace, and the window
refusing such a trace before it shows.

Not here: standard output and error both closed. Wine's own loader takes
the free descriptors 1 and 2 for files of its own before the program starts,
and a Windows program that then writes to either is ended by Wine (measured
with `cmd /c echo`, Wine 8): that row tests Wine, not the program.

One assertion for every row: a run that ends with status 0 left in the
simulated radio exactly the image's bytes, zero-filled to whole blocks, and
printed the radio's own sum; any other run ended with a reason, and no file
of the folder changed but those the row allows (a trace). What the radio
received is compared with the file, never with the program's report."""

from __future__ import annotations

import os
import shutil
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

import pytest

from wine_stage import wait_until

IMAGE = "QB318_V0001.dat"
OTHER = "QB318_V0002.dat"
BLOCK = 1024


def pattern(size: int, seed: int) -> bytes:
    return bytes((i * 151 + (i >> 10) * 29 + seed) & 255 for i in range(size))


IMAGE_BYTES = pattern(19_500, 7)
OTHER_BYTES = pattern(5_000, 3)


def wire(data: bytes) -> bytes:
    """What a write sends: the file, zero bytes to the end of its last block,
    and one zero block more when it fills whole blocks."""
    return data + bytes((len(data) // BLOCK + 1) * BLOCK - len(data))


def hard_links(folder: Path) -> None:
    (folder / "logs").mkdir(exist_ok=True)
    os.link(folder / IMAGE, folder / "logs" / "hardlink.txt")
    os.link(folder / OTHER, folder / "logs" / "other.txt")


@dataclass
class Row:
    name: str
    args: list[str]
    statuses: set[int] = field(default_factory=lambda: {0})
    reason: str = ""
    window: bool = False
    closed: str = ""  # the shell's redirections that close streams: "2>&-"
    prepare: Optional[Callable[[Path], None]] = None
    may_change: set[str] = field(default_factory=set)
    radio: tuple[str, ...] = ()
    second: bool = False  # a second write with the same arguments, during this one
    second_reason: str = ""


def write(*options: str) -> list[str]:
    return ["write", *options, "--port", "5", IMAGE]


REFUSED = "cannot write the trace to "
ROWS = [
    Row("closed stderr, text", write(), closed="2>&-"),
    Row("closed stdout, json", write("--json"), closed=">&-"),
    Row("closed stdin", write(), closed="<&-"),
    Row("trace is the image", write("--trace", IMAGE), {1}, REFUSED + IMAGE + ": it is the firmware image"),
    Row("trace is .\\image", write("--trace", ".\\" + IMAGE), {1},
        REFUSED + ".\\" + IMAGE + ": it is the firmware image"),
    Row("trace is a hard link of the image", write("--trace", "logs\\hardlink.txt"), {1},
        REFUSED + "logs\\hardlink.txt: it is the firmware image", prepare=hard_links),
    Row("trace is the image, json", write("--json", "--trace", IMAGE), {1}, REFUSED + IMAGE),
    Row("trace is another image", write("--trace", OTHER), {1}, REFUSED + OTHER + ": "),
    Row("trace is a hard link of another image", write("--trace", "logs\\other.txt"), {1},
        REFUSED + "logs\\other.txt: ", prepare=hard_links),
    Row("trace with --dry-run", write("--dry-run", "--trace", "trace.txt"), {2}, "--trace traces a write"),
    Row("two writes share a trace", write("--trace", "trace.txt"), may_change={"trace.txt"},
        radio=("--delay", "100"), second=True,
        second_reason=REFUSED + "trace.txt: another write is using it as its trace"),
    Row("window, trace is the image", ["--trace", IMAGE], {1}, "morvel: " + REFUSED + IMAGE, window=True),
    Row("window, trace is another image", ["--trace", OTHER], {1}, "morvel: " + REFUSED + OTHER,
        window=True),
]


def closes(row: Row, fd: int) -> bool:
    """Whether the row starts the program with that standard stream closed."""
    words = row.closed.split()
    return f"{fd}>&-" in words or (fd == 1 and ">&-" in words) or (fd == 0 and "<&-" in words)


def snapshot(folder: Path) -> dict[str, bytes]:
    return {str(p.relative_to(folder)): p.read_bytes()
            for p in sorted(folder.rglob("*")) if p.is_file() and not p.is_symlink()}


def without(files: dict[str, bytes], names: set[str]) -> dict[str, bytes]:
    return {name: data for name, data in files.items() if name not in names}


def sound_ending(row: Row, status: int, out: str, err: str, statuses: set[int], reason: str,
                 report: dict[str, str], received: bytes, before: dict[str, bytes],
                 after: dict[str, bytes]) -> list[str]:
    """The one assertion of every row, as the problems found."""
    problems = []
    if status not in statuses:
        problems.append(f"exit status {status}, expected one of {sorted(statuses)}")
    if status == 0:
        if report.get("sessions") != "1":
            problems.append(f"radio: sessions={report.get('sessions')}, expected 1")
        if received != wire(IMAGE_BYTES):
            problems.append(f"the radio received {len(received)} bytes, not the image and its padding")
        if report.get("stray_bytes") != "0":
            problems.append(f"radio: stray_bytes={report.get('stray_bytes')}")
        if not closes(row, 1) and report.get("sum", "?") not in out:
            problems.append(f"standard output lacks the radio's sum {report.get('sum')}")
    else:
        if not reason:
            problems.append("the row names no reason")
        elif not closes(row, 2) and reason not in err:
            problems.append(f'standard error lacks "{reason}"')
    if without(after, row.may_change) != without(before, row.may_change):
        problems.append("a file of the folder changed: "
                        + ", ".join(sorted(set(after) ^ set(before)) or
                                    [n for n in after if after[n] != before.get(n)]))
    return problems


@pytest.mark.parametrize("row", ROWS, ids=[row.name for row in ROWS])
def test_hostile(stage, com_port, row):
    name = "hostile-" + "".join(c if c.isalnum() else "-" for c in row.name)
    folder = stage.work / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    (folder / IMAGE).write_bytes(IMAGE_BYTES)
    (folder / OTHER).write_bytes(OTHER_BYTES)
    if row.prepare:
        row.prepare(folder)
    before = snapshot(folder)

    program = stage.program("morvel.exe") if row.window else stage.cli_exe
    if row.window and not program.is_file():
        pytest.skip(f"{program} was not built")
    radio = stage.start_radio(name, *row.radio)
    command = ["wine", str(program), *row.args]
    if row.closed:
        command = ["sh", "-c", f'exec "$@" {row.closed}', "sh", *command]
    second = None
    if row.second:
        proc, out_path = stage.start_wine(name + "-first", program, *row.args, cwd=folder)
        trace = folder / "trace.txt"
        wait_until(lambda: trace.is_file() and b"send-block" in trace.read_bytes(), 60,
                   "the first write to begin its image")
        second = stage.wine(name + "-second", program, *row.args, cwd=folder)
        proc.wait(120)
        out = out_path.read_text(errors="replace")
        err = (stage.work / f"{name}-first.err").read_text(errors="replace")
        status = proc.returncode
    else:
        run = stage.run(name, command, 120, cwd=folder)
        status, out, err = run.status, run.out, run.err
    radio.stop()
    report = radio.report()
    received = radio.image()
    after = snapshot(folder)

    problems = sound_ending(row, status, out, err, row.statuses, row.reason, report, received,
                            before, after)
    if second is not None:
        problems += ["second write: " + p for p in sound_ending(
            row, second.status, second.out, second.err, {1}, row.second_reason, report, received,
            before, after)]
    assert not problems, "\n".join(problems) + "\n" + out + err + radio.logs()
