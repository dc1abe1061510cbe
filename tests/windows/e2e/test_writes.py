"""morvel-cli.exe write under Wine to the simulated radio on COM5: a complete
write, a silent radio, a wrong acknowledgement, a radio that stops answering."""

from __future__ import annotations

from dataclasses import dataclass, field

import pytest

NO_ACK = ["No acknowledgement from the radio.", "Problem on COM port", "the firmware was not written"]


def image_5000() -> bytes:
    """5000 bytes that do not repeat with the block size, every byte value present."""
    return bytes((i * 151 + (i >> 8) * 29 + 7) & 255 for i in range(5000))


IMAGE = image_5000()
SUM = f"{sum(IMAGE) & 0xFFFFFFFF:08X}"


@dataclass
class WriteCase:
    name: str
    radio: tuple[str, ...]
    status: int
    out: list[str] = field(default_factory=list)
    not_out: list[str] = field(default_factory=list)
    err: list[str] = field(default_factory=list)
    report: dict[str, str] = field(default_factory=dict)
    # What the radio received: the file and zero bytes up to the fifth block's end.
    received: bytes | None = None


CASES = [
    WriteCase("complete write of 5000 bytes", (), 0,
              out=["CHECKSUM", f"        {SUM} (PC)"],
              report={"sessions": "1", "blocks": "5", "bytes": "5120", "sum": SUM, "start_reply": "06",
                      "replies": "06,06,06,06,06", "pending_bytes": "0", "stray_bytes": "0"},
              received=IMAGE + bytes(5120 - len(IMAGE))),
    WriteCase("silent radio: the write fails", ("--silent",), 1,
              not_out=["CHECKSUM"], err=NO_ACK,
              report={"sessions": "1", "start_reply": "-", "blocks": "0"}),
    WriteCase("wrong acknowledgement (15): the write fails", ("--wrong-ack", "15"), 1,
              not_out=["CHECKSUM"], err=NO_ACK,
              report={"sessions": "1", "start_reply": "15", "blocks": "0", "pending_bytes": "0"}),
    WriteCase("no reply to block 2: the write fails", ("--silent-from", "2"), 1,
              not_out=["CHECKSUM"], err=NO_ACK,
              report={"sessions": "1", "start_reply": "06", "blocks": "3", "replies": "06,06,-"}),
]


@pytest.fixture(scope="module")
def cli_writes(stage, com_port):
    run = stage.wine("cli-help", stage.cli_exe, "--help")
    assert any(line.startswith("  write ") for line in run.out.splitlines()), \
        "morvel-cli.exe lists no write command" + run.logs()
    (stage.work / "image5000.dat").write_bytes(IMAGE)
    return com_port


@pytest.mark.parametrize("case", CASES, ids=[case.name for case in CASES])
def test_cli_write_to_the_simulated_radio(stage, cli_writes, case):
    name = "write-" + case.name.split(":")[0].replace(" ", "-")
    radio = stage.start_radio(name, *case.radio)
    run = stage.wine(name, stage.cli_exe, "write", "--port", str(cli_writes), "image5000.dat", seconds=120)
    radio.stop()

    problems = []
    if run.status != case.status:
        problems.append(f"exit status {run.status}, expected {case.status}")
    problems += [f'standard output lacks "{text}"' for text in case.out if text not in run.out]
    problems += [f'standard output shows "{text}"' for text in case.not_out if text in run.out]
    problems += [f'standard error lacks "{text}"' for text in case.err if text not in run.err]
    report = radio.report()
    problems += [f"radio: {key}={report.get(key, '')}, expected {value}"
                 for key, value in case.report.items() if report.get(key) != value]
    if case.received is not None and radio.image() != case.received:
        problems.append(f"the radio did not receive the image's {len(IMAGE)} bytes and the padding")
    assert not problems, "\n".join(problems) + run.logs() + radio.logs()
