"""Names in any script under Wine: images with Japanese and emoji names in a
folder whose own name is Japanese, listed and written by morvel-cli.exe (its
arguments, its output to a file and to a console, the settings file of that
folder) and by morvel.exe (listed at its start in that folder, the top row
written with WRITE)."""

from __future__ import annotations

import os
import pty
import re
import select
import subprocess
import time
from pathlib import Path

import pytest

from test_window import CLIENT, CLOSE_BUTTON, LAMP, TITLE, WRITE_BUTTON, gui  # noqa: F401
from wine_stage import (click, excerpt, geometry, key_to, screenshot, wait_colour, wait_window,
                        wait_window_gone)

FOLDER = "ファームウェア"
JAPANESE = "QB318_Vあいうえ.dat"
EMOJI = "QB318_V😀😀12.dat"  # four characters after V: a firmware name
TWO_EMOJI = "QB318_V😀😀.dat"  # two characters (four UTF-16 units): not one
SHORT_NAME_ONLY = "QB318_V1234.datx"  # its 8.3 name would match *.dat


def image(seed: int, size: int) -> bytes:
    return bytes((i * seed + (i >> 8) * 29 + 3) & 255 for i in range(size))


# Days apart at the same time of day, so that the date texts sort newest first
# in any date format (the list sorts them as texts).
IMAGES = {
    EMOJI: (image(151, 6000), "2013-06-03 10:00:00"),
    JAPANESE: (image(89, 3000), "2013-06-02 10:00:00"),
    TWO_EMOJI: (image(37, 1000), "2013-06-01 10:00:00"),
    SHORT_NAME_ONLY: (image(53, 1000), "2013-06-04 10:00:00"),
}


def padded(data: bytes) -> bytes:
    return data + bytes(-len(data) % 1024)


@pytest.fixture(scope="module")
def folder(stage, com_port) -> Path:
    """The folder of images, remembering COM5 in its settings file."""
    path = stage.work / FOLDER
    path.mkdir(parents=True, exist_ok=True)
    for name, (data, stamp) in IMAGES.items():
        (path / name).write_bytes(data)
        subprocess.run(["touch", "-d", stamp, str(path / name)], check=True)
    (path / "MORVEL.ini").write_text(str(com_port))
    return path


def names_of(listing: str) -> list[str]:
    return [line.split("\t")[0] for line in listing.splitlines() if line]


def test_cli_lists_the_folder_it_runs_in(stage, folder):
    """Output to a file is UTF-8; '?' takes one character, an emoji too."""
    run = stage.wine("names-list", stage.cli_exe, "list", cwd=folder)
    assert (run.status, names_of(run.out)) == (0, [EMOJI, JAPANESE]), run.logs()


def test_cli_lists_a_folder_named_on_its_command_line(stage, folder):
    run = stage.wine("names-list-all", stage.cli_exe, "list", "--all", FOLDER, cwd=folder.parent)
    assert (run.status, names_of(run.out)) == (0, [EMOJI, JAPANESE, TWO_EMOJI]), run.logs()


def test_cli_names_a_missing_folder_as_it_was_given(stage, folder):
    run = stage.wine("names-list-missing", stage.cli_exe, "list", FOLDER + "ない", cwd=folder.parent)
    assert run.status == 1 and f"cannot read the folder {FOLDER}ない:" in run.err, run.logs()


def test_cli_expands_a_wildcard_as_cmd_exe_passes_it(stage, folder):
    """cmd.exe passes *.dat as typed: morvel-cli.exe takes the files it
    matches by their long names (not the .datx whose 8.3 name would match)."""
    run = stage.wine("names-info-wildcard", stage.cli_exe, "info", "*.dat", cwd=folder)
    shown = [line[len("Image "):] for line in run.out.splitlines() if line.startswith("Image ")]
    assert (run.status, sorted(shown)) == (0, sorted([EMOJI, JAPANESE, TWO_EMOJI])), run.logs()


def read_console(master: int, until: str, seconds: float) -> str:
    """What a program printed to its terminal, up to a text or the end."""
    data = b""
    deadline = time.monotonic() + seconds
    while until.encode() not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's other end closed
            break
        if not chunk:
            break
        data += chunk
    return data.decode("utf-8", "replace")


def test_cli_prints_names_to_a_console(stage, folder):
    """Started on a terminal, the program writes to Wine's console, which
    shows the terminal its UTF-8: the Japanese name arrives whole through the
    console's wide output, where the code page made it "QB318_V????.dat".
    (Wine 8's console keeps one UTF-16 unit a cell and shows each half of an
    emoji as a replacement character, so the emoji name is not checked here;
    the tests above show it arrives whole in a file.)"""
    master, slave = pty.openpty()
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    proc = subprocess.Popen(["timeout", "-k", "5", "60", "wine", str(stage.cli_exe), "list"],
                            cwd=folder, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    try:
        shown = read_console(master, JAPANESE, 60)
        status = proc.wait(60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)
    (stage.work / "names-console.out").write_text(shown)
    # The console's own control sequences (cursor on and off) left out.
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown)
    lines = [line for line in text.splitlines() if line.strip()]
    assert status == 0 and len(lines) == 2 and lines[1].startswith(JAPANESE + " ") and \
        "?" not in text, f"status {status}, the terminal showed:\n{shown!r}"


def test_cli_writes_a_japanese_name_with_the_port_of_the_folder(stage, folder):
    """write QB318_Vあいうえ.dat in the folder: the port comes from the
    folder's MORVEL.ini, the image by its full name."""
    radio = stage.start_radio("names-write")
    run = stage.wine("names-write", stage.cli_exe, "write", JAPANESE, cwd=folder, seconds=120)
    radio.stop()
    expected = padded(IMAGES[JAPANESE][0])
    report = radio.report()
    assert run.status == 0 and f"writing {JAPANESE} through COM5" in run.err, run.logs()
    assert (report.get("sessions"), report.get("blocks")) == ("1", str(len(expected) // 1024)), \
        radio.logs()
    assert radio.image() == expected, "the radio did not receive the image" + radio.logs()


def test_morvel_exe_lists_and_writes_the_emoji_name(stage, gui, folder):  # noqa: F811
    """morvel.exe -M started in the folder: its settings file gives COM5, its
    top row is the newest .dat image, whose name holds two emoji (the newer
    QB318_V1234.datx is no .dat file, though its 8.3 name is); WRITE sends it."""
    radio = stage.start_radio("names-gui")
    proc, _ = stage.start_wine("names-gui", stage.program("morvel.exe"), "-M", seconds=180,
                               cwd=folder)
    try:
        window = wait_window(TITLE, 60)
        shape = geometry(window)
        frame = (shape["WIDTH"] - CLIENT[0]) // 2
        origin = (shape["X"] + frame, shape["Y"] + shape["HEIGHT"] - CLIENT[1] - frame)

        def at(spot: tuple[int, int]) -> tuple[int, int]:
            return origin[0] + spot[0], origin[1] + spot[1]

        assert wait_colour(*at(LAMP), "green", 30) == "green", "the window did not start"
        screenshot(stage.work / "names-gui.png")
        click(*at(WRITE_BUTTON))
        box = wait_window("確認", 60)
        key_to(box, "Return")
        wait_window_gone("確認", 10)
        radio.stop()
        expected = padded(IMAGES[EMOJI][0])
        assert radio.image() == expected, \
            "the radio did not receive the top row's image" + radio.logs() + excerpt(stage.work / "names-gui.err")
        click(*at(CLOSE_BUTTON))
        wait_window_gone(TITLE, 30)
        assert proc.wait(30) == 0
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(30)
        radio.stop()
