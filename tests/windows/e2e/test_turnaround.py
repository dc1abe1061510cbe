"""The host's turnaround a block (the radio's reply leaving to the next block
arriving) over a full 262,144-byte image, from morvel-cli.exe under Wine and
from the native morvel-cli in the same run. The figures are printed at the end
of the run and kept in wine-run/turnaround.txt: a measurement, never a pass or
fail. The write itself must succeed."""

from __future__ import annotations

import pytest

IMAGE_SIZE = 262144


@pytest.fixture(scope="module")
def full_image(stage, com_port):
    path = stage.work / "image-full.dat"
    path.write_bytes(bytes((i * 13 + (i >> 10)) & 255 for i in range(IMAGE_SIZE)))
    (stage.work / "turnaround.txt").write_text("")
    return path.name


@pytest.mark.parametrize("host", ["Windows (under Wine)", "Linux"])
def test_turnaround_of_a_full_write(stage, com_port, full_image, host):
    name = "turn-windows" if host.startswith("Windows") else "turn-linux"
    if host.startswith("Windows"):
        command = ["wine", str(stage.cli_exe)]
    else:
        command = [str(stage.native_cli)]
    radio = stage.start_radio(name, "--quiet")
    run = stage.run(name, [*command, "write", "--port", str(com_port), full_image], 120,
                    env={"MORVEL_PORT_DIR": str(stage.ports_dir)})
    radio.stop()
    report = radio.report()
    assert run.status == 0 and report.get("turnaround_p50_us"), \
        f"the write ended with status {run.status}" + run.logs() + radio.logs()

    line = (f"{host:<22} {report.get('turnarounds', ''):>3} turnarounds  "
            f"p50 {report.get('turnaround_p50_us', ''):>6} us  "
            f"p90 {report.get('turnaround_p90_us', ''):>6} us  "
            f"max {report.get('turnaround_max_us', ''):>6} us")
    with open(stage.work / "turnaround.txt", "a") as kept:
        kept.write(line + "\n")
    stage.measurements.append(line)
