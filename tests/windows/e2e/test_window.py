"""The window program (morvel.exe, Win32) on the virtual X server: its test
program drives the main window, the boxes, the configuration dialog and writes
with window messages; then morvel.exe itself is started in a folder of sample
images and used with xdotool: WRITE to the simulated radio, then to a silent
one, then Close."""

from __future__ import annotations

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import pytest

import wine_stage
from wine_stage import (click, count_windows, excerpt, find_window, geometry, key_to, screenshot,
                        text_of, wait_colour, wait_window, wait_window_gone)

TITLE = "MORVEL for ZR-484 Series"
CLIENT = (617, 397)
# Wine draws the frame inside the X window: a 3-pixel border and a 19-pixel
# caption at 96 DPI around the client area.
FRAME = (3, 22)
LAMP = (1 + 592 + 8, 370 + 7 + 8)  # the lamp's middle, in the client area
WRITE_BUTTON = (368 + 49, 147 + 12)
CLOSE_BUTTON = (502 + 49, 147 + 12)


@pytest.fixture(scope="module")
def gui(stage, com_port):
    """What a window needs under Wine in a bare X server: Wine draws the frames
    itself (Managed=N), Japanese text gets a font that has it, and the caption
    buttons get their symbol font."""
    if stage.display is None:
        pytest.skip("Xvfb, xdotool or imagemagick is missing")
    for program in ("morvel.exe", "tests/windows/window_win32_test.exe"):
        assert stage.program(program).is_file(), f"{stage.program(program)} is missing"
    settings = [
        ("gui-managed", r"HKCU\Software\Wine\X11 Driver", "Managed", "N"),
        ("gui-font1", r"HKCU\Software\Wine\Fonts\Replacements", "MS UI Gothic", "Noto Sans CJK JP"),
        ("gui-font2", r"HKCU\Software\Wine\Fonts\Replacements", "Tahoma", "Noto Sans CJK JP"),
    ]
    for name, key, value, data in settings:
        run = stage.wine(name, "reg", "add", key, "/v", value, "/t", "REG_SZ", "/d", data, "/f")
        assert run.status == 0, "the Wine settings for windows could not be made" + run.logs()
    marlett = Path("/usr/share/wine/fonts/marlett.ttf")
    if marlett.is_file():
        shutil.copy(marlett, stage.prefix / "drive_c" / "windows" / "Fonts")
    return com_port


# ---------------------------------------------------------------- test program

def run_window_tests(stage, name: str, gtest_filter: str, radio_options: tuple[str, ...],
                     env: Optional[dict[str, str]] = None):
    radio = stage.start_radio(name, *radio_options)
    run = stage.wine(name, stage.program("tests/windows/window_win32_test.exe"),
                     f"--gtest_filter={gtest_filter}", seconds=120,
                     env={"MORVEL_TEST_COM": "5", **(env or {})})
    radio.stop()
    failures = "\n".join(line for line in run.out.splitlines()
                         if any(mark in line for mark in ("[  FAILED  ]", "Failure", "Expected",
                                                          "Which is", "actual")))
    assert run.status == 0 and "[  PASSED  ]" in run.out and "[  SKIPPED ]" not in run.out, \
        f"status {run.status}\n{failures}" + excerpt(run.err_path, 10)
    return radio


def test_window_test_program(stage, gui):
    """The main window, the boxes, the dialogs and the folder browser."""
    run_window_tests(stage, "window-tests", "-*Cancelled*:Table/*", ())


def test_window_scenario_table(stage, gui):
    """The table of window scenarios that the Qt window runs too, on the Win32
    window. Its complete writes reached the radio: one of 5 blocks, one of 3
    written on COM5 after another port did not open, one of 1 block, one of 3
    started by Alt+W from the list, one of 2 blocks of a file that changed
    since it was shown (its refused attempt sent nothing)."""
    radio = run_window_tests(stage, "window-scenarios", "Table/*-*Cancelled*", ())
    report = radio.report()
    assert (report.get("sessions"), report.get("total_blocks"), report.get("failed_replies")) == \
        ("5", "14", "0"), "the radio did not see the table's five complete writes" + radio.logs()


def test_window_test_program_cancel_while_the_radio_takes_its_time(stage, gui):
    run_window_tests(stage, "window-cancel", "*Cancelled*", ("--delay", "1000"),
                     env={"MORVEL_TEST_RADIO_SLOW": "1"})


# ---------------------------------------------------------------- morvel.exe

def sample_images(folder: Path) -> bytes:
    """A folder of sample images that remembers COM5; returns what the radio
    should receive from the top row's image (its bytes, padded to 7 blocks)."""
    folder.mkdir(parents=True, exist_ok=True)
    newest = bytes((i * 37 + (i >> 9) + 11) & 255 for i in range(7000))
    (folder / "QB318_V0211.dat").write_bytes(newest)
    (folder / "QB318_V0200.dat").write_bytes(b"older image" * 300)
    for name, stamp in (("QB318_V0211.dat", "2013-06-03 09:05:40"), ("QB318_V0200.dat", "2013-05-28 10:00:00")):
        subprocess.run(["touch", "-d", stamp, str(folder / name)], check=True)
    (folder / "MORVEL.ini").write_text("5")
    return newest + bytes(7168 - len(newest))


@dataclass
class Program:
    """morvel.exe, running, and where its client area lies on the screen."""

    proc: subprocess.Popen
    images: Path
    expected: bytes
    client: tuple[int, int] = (0, 0)
    frame: tuple[int, int] = (0, 0)
    shown: Optional[str] = None
    radio: Optional[wine_stage.Radio] = None

    def at(self, spot: tuple[int, int]) -> tuple[int, int]:
        return self.client[0] + spot[0], self.client[1] + spot[1]


@pytest.fixture(scope="module")
def program(stage, gui):
    images = stage.work / "images"
    expected = sample_images(images)
    radio = stage.start_radio("gui-write")
    radio.shared = True
    proc, _ = stage.start_wine("gui", stage.program("morvel.exe"), seconds=180, cwd=images)
    running = Program(proc, images, expected, radio=radio)
    try:
        window = wait_window(TITLE, 60)
        shape = geometry(window)
        frame_x = (shape["WIDTH"] - CLIENT[0]) // 2
        running.frame = (frame_x, shape["HEIGHT"] - CLIENT[1] - frame_x)
        running.client = (shape["X"] + running.frame[0], shape["Y"] + running.frame[1])
        running.shown = window
    except wine_stage.WaitTimeout:
        pass
    yield running
    if proc.poll() is None:
        proc.terminate()
        proc.wait(30)
    radio.stop()


def test_morvel_exe_shows_its_main_window(stage, program):
    assert program.shown, f'morvel.exe shows no "{TITLE}"' + excerpt(stage.work / "gui.err")
    lamp = wait_colour(*program.at(LAMP), "green", 30)
    screenshot(stage.work / "gui-start.png")
    assert program.frame == FRAME, \
        f"client offset {program.frame}, expected {FRAME} for {CLIENT[0]} x {CLIENT[1]}"
    assert lamp == "green", f"the lamp is {lamp}"


def test_a_second_morvel_exe_ends_at_once(stage, program):
    assert program.shown, "morvel.exe did not start"
    run = stage.wine("gui-second", stage.program("morvel.exe"), cwd=program.images)
    assert (run.status, count_windows(TITLE)) == (0, 1), \
        f"status {run.status}, {count_windows(TITLE)} windows" + run.logs()


def test_write_with_the_mouse(stage, program):
    """WRITE, clicked: "確認" over a green lamp, Enter closes it; the radio
    received the top row's image (7 blocks)."""
    assert program.shown, "morvel.exe did not start"
    click(*program.at(WRITE_BUTTON))
    box = wait_window("確認", 30)
    lamp = wait_colour(*program.at(LAMP), "green", 10)
    screenshot(stage.work / "gui-done.png")
    key_to(box, "Return")
    wait_window_gone("確認", 10)
    assert lamp == "green", f'the lamp is {lamp} under "確認"'

    program.radio.stop()
    report = program.radio.report()
    assert (report.get("sessions"), report.get("blocks")) == ("1", "7"), program.radio.logs()
    assert program.radio.image() == program.expected, "the radio did not receive the top row's image"


def test_write_to_a_silent_radio(stage, program):
    """"エラー" over a yellow lamp, only the start byte sent; Esc gives up and
    the lamp is green again."""
    assert program.shown, "morvel.exe did not start"
    radio = stage.start_radio("gui-silent", "--silent")
    click(*program.at(WRITE_BUTTON))
    box = wait_window("エラー", 30)
    lamp = wait_colour(*program.at(LAMP), "yellow", 10)
    screenshot(stage.work / "gui-error.png")
    key_to(box, "Escape")
    wait_window_gone("エラー", 10)
    after = wait_colour(*program.at(LAMP), "green", 10)
    screenshot(stage.work / "gui-gaveup.png")
    radio.stop()
    assert (lamp, after) == ("yellow", "green"), f"lamp {lamp} under the box, {after} after Esc"
    report = radio.report()
    assert (report.get("sessions"), report.get("blocks"), report.get("bytes"),
            report.get("stray_bytes")) == ("1", "0", "0", "0"), \
        "more than the start byte went out" + radio.logs()


def test_close_ends_morvel_exe(stage, program):
    assert program.shown, "morvel.exe did not start"
    click(*program.at(CLOSE_BUTTON))
    wait_window_gone(TITLE, 30)
    status = program.proc.wait(30)
    assert status == 0, f"status {status}" + excerpt(stage.work / "gui.err")
