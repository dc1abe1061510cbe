"""The Windows stage's fixtures: one Wine prefix (in build/windows/wineprefix,
made fresh for the run and removed after it) with a persistent server, a
virtual X server for the window tests, and the simulated radio.

Environment:
  MORVEL_NATIVE_CLI   the Linux morvel-cli that plays the radio (default
                      build/default/morvel-cli)
  MORVEL_JOBS         parallel ctest jobs (default: the number of cores)
  MORVEL_KEEP_PREFIX  1 keeps the Wine prefix after the run
Logs go to build/windows/wine-run."""

from __future__ import annotations

import os
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))

import wine_stage  # noqa: E402
from wine_stage import COM_PORT, Stage  # noqa: E402

ROOT = Path(__file__).resolve().parents[3]


@pytest.fixture(scope="session")
def stage():
    native = Path(os.environ.get("MORVEL_NATIVE_CLI", "build/default/morvel-cli"))
    if not native.is_absolute():
        native = ROOT / native
    jobs = int(os.environ.get("MORVEL_JOBS", "") or os.cpu_count() or 2)
    the_stage = Stage(root=ROOT, native_cli=native, jobs=jobs)
    _STAGES.append(the_stage)

    for tool in ("wine", "wineserver", "ctest"):
        if not shutil.which(tool):
            pytest.exit(f"{tool} is missing: scripts/setup.sh --tests installs what this stage needs", 2)
    if not the_stage.cli_exe.is_file():
        pytest.exit(f"{the_stage.cli_exe} is missing: build the windows preset first", 2)

    os.environ.update({
        "WINEPREFIX": str(the_stage.prefix),
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    })
    # The console programs need no display; the window tests get a virtual X
    # server of their own, started before the prefix so that Wine's desktop
    # process finds it.
    for key in ("DISPLAY", "WAYLAND_DISPLAY"):
        os.environ.pop(key, None)

    # A server left over from an interrupted run would keep the old prefix in use.
    wine_stage.stop_wineserver()
    shutil.rmtree(the_stage.prefix, ignore_errors=True)
    shutil.rmtree(the_stage.work, ignore_errors=True)
    the_stage.work.mkdir(parents=True)

    xvfb = None
    if wine_stage.have_gui_tools():
        xvfb, the_stage.display = wine_stage.start_xvfb(the_stage.work)
        os.environ["DISPLAY"] = the_stage.display
    try:
        wine_stage.make_prefix(the_stage)
        yield the_stage
    finally:
        the_stage.stop_radios()
        wine_stage.stop_wineserver()
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait(30)
        if os.environ.get("MORVEL_KEEP_PREFIX", "0") != "1":
            shutil.rmtree(the_stage.prefix, ignore_errors=True)


@pytest.fixture(autouse=True)
def _radios_stopped(request):
    """No simulated radio outlives the test that started it (a module's shared
    scenario keeps its own until the module ends)."""
    yield
    if "stage" in request.fixturenames:
        the_stage = request.getfixturevalue("stage")
        for radio in list(the_stage.radios):
            if not getattr(radio, "shared", False):
                radio.stop()


@pytest.fixture(scope="session")
def com_port(stage):
    """COM5 under Wine: a link to the port that each simulated radio publishes.
    Needs the native morvel-cli with its simulate command."""
    assert stage.native_cli.is_file() and os.access(stage.native_cli, os.X_OK), \
        f"no native morvel-cli at {stage.native_cli} to play the radio (build the default preset first)"
    run = stage.run("simulate-help", [str(stage.native_cli), "simulate", "--help"], 30)
    assert run.status == 0, f"{stage.native_cli} has no simulate command" + run.logs()
    stage.ports_dir.mkdir(parents=True, exist_ok=True)
    link = stage.prefix / "dosdevices" / f"com{COM_PORT}"
    link.unlink(missing_ok=True)
    link.symlink_to(stage.published)
    return COM_PORT


def pytest_terminal_summary(terminalreporter):
    for the_stage in _STAGES:
        if the_stage.notes:
            terminalreporter.section("notes")
            for note in the_stage.notes:
                terminalreporter.write_line(note)
        if the_stage.measurements:
            terminalreporter.section("turnaround a block (a measurement, never a pass or fail)")
            for line in the_stage.measurements:
                terminalreporter.write_line(line)
            terminalreporter.write_line(f"(kept in {the_stage.work / 'turnaround.txt'})")


_STAGES: list[Stage] = []
