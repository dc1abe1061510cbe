"""Image files named like Windows devices (COM1.dat, con, nul.txt, LPT9.dat):
morvel-cli.exe and morvel.exe read them as the files they are, never the
device, and never hang: info, write --dry-run and write to the simulated radio
on COM5, and the window started with -M in a folder whose newest file is
com1.dat. What the radio received is compared with the file."""

from __future__ import annotations

import subprocess

import pytest

from test_window import TITLE, gui  # noqa: F401  (the fixture the window needs)
from wine_stage import WaitTimeout, excerpt, wait_window, wait_window_gone

# Each a name Windows would take for a device, with the bytes of its image.
NAMES = ["COM1.dat", "com2.DAT", "con", "PRN.bin", "aux.dat", "nul.txt", "COM9.dat", "LPT1.dat",
         "lpt9.x.dat", "CONOUT$.dat"]


def image_of(name: str) -> bytes:
    seed = sum(name.encode())
    return bytes((i * 73 + seed) & 255 for i in range(1500 + seed % 700))


def digits(data: bytes) -> str:
    return f"{sum(data) & 0xFFFFFFFF:08X}"


@pytest.fixture(scope="module")
def device_named(stage):
    folder = stage.work / "device-names"
    folder.mkdir(parents=True, exist_ok=True)
    for name in NAMES:
        (folder / name).write_bytes(image_of(name))
    return folder


@pytest.mark.parametrize("name", NAMES)
def test_info_reads_the_file(stage, device_named, name):
    run = stage.wine("devname-info-" + name, stage.cli_exe, "info", name, seconds=30,
                     cwd=device_named)
    data = image_of(name)
    assert run.status == 0, f"status {run.status} (124: it hung)" + run.logs()
    assert f"checksum {digits(data)} (PC)" in run.out and f"{len(data)} bytes" in run.out, \
        "info did not read the file" + run.logs()


def test_dry_run_reads_the_file(stage, com_port, device_named):
    radio = stage.start_radio("devname-dry")
    run = stage.wine("devname-dry", stage.cli_exe, "write", "--dry-run", "--port", str(com_port),
                     "COM1.dat", seconds=30, cwd=device_named)
    radio.stop()
    assert run.status == 0, f"status {run.status} (124: it hung)" + run.logs()
    assert f"checksum {digits(image_of('COM1.dat'))} (PC); nothing was sent" in run.out, run.logs()
    assert radio.report().get("sessions") == "0", "a dry run woke the radio" + radio.logs()


@pytest.mark.parametrize("name", ["COM1.dat", "nul.txt"])
def test_write_sends_the_file(stage, com_port, device_named, name):
    radio = stage.start_radio("devname-write-" + name)
    run = stage.wine("devname-write-" + name, stage.cli_exe, "write", "--port", str(com_port),
                     name, seconds=60, cwd=device_named)
    radio.stop()
    data = image_of(name)
    blocks = len(data) // 1024 + 1
    assert run.status == 0, f"status {run.status} (124: it hung)" + run.logs() + radio.logs()
    assert radio.image() == data + bytes(blocks * 1024 - len(data)), \
        "the radio did not receive the file's bytes" + radio.logs()
    assert f"        {digits(data)} (PC)" in run.out, run.logs()


def test_the_window_lists_a_folder_whose_newest_file_is_com1(stage, gui, device_named):  # noqa: F811
    folder = stage.work / "device-window"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "QB318_V0100.dat").write_bytes(image_of("QB318_V0100.dat"))
    (folder / "com1.dat").write_bytes(image_of("com1.dat"))
    subprocess.run(["touch", "-d", "2013-05-28 10:00:00", str(folder / "QB318_V0100.dat")],
                   check=True)
    (folder / "MORVEL.ini").write_text("5")
    proc, _ = stage.start_wine("devname-window", stage.program("morvel.exe"), "-M", seconds=120,
                               cwd=folder)
    try:
        try:
            wait_window(TITLE, 60)
        except WaitTimeout:
            pytest.fail("morvel.exe -M shows no window in a folder whose newest file is com1.dat"
                        + excerpt(stage.work / "devname-window.err"))
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(30)
        wait_window_gone(TITLE, 30)
