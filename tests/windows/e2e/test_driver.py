"""The serial driver on ports that Wine maps, driven by its probe program: a
device that is no serial port and a port that cannot tell its state fail to
open, a write to a radio that stopped reading gives up, the reply wait keeps
the byte it took and notices a port that went away."""

from __future__ import annotations

import os
import signal

import pytest

from wine_stage import excerpt, set_custom_speed, text_of, values_of, wait_until


@pytest.fixture(scope="module")
def probe(stage, com_port):
    program = stage.program("tests/windows/driver_probe.exe")
    assert program.is_file(), f"{program} is missing"
    return program


def mismatches(values: dict[str, str], expected: dict[str, str]) -> list[str]:
    return [f"{key}={values.get(key, '')}, expected {value}"
            for key, value in expected.items() if values.get(key) != value]


def test_a_device_that_is_no_serial_port_fails_to_open(stage, probe):
    # COM7 -> /dev/null: Wine refuses every communications call on it, so the
    # open fails before it asks for the port's state.
    link = stage.prefix / "dosdevices" / "com7"
    link.unlink(missing_ok=True)
    link.symlink_to("/dev/null")
    try:
        run = stage.wine("driver-null", probe, "open", "COM7")
    finally:
        link.unlink()
    assert not mismatches(values_of(run.out), {"result": "1"}), run.logs()


def test_a_port_whose_state_cannot_be_read_fails_to_open(stage, probe):
    # The pseudo-terminal is set to a speed that has no Windows code (a custom
    # 12345 baud through termios2), so GetCommState fails while the calls
    # before it work. The open must fail there instead of setting a made-up state.
    radio = stage.start_radio("driver-state")
    set_custom_speed(radio.slave_path(), 12345)
    run = stage.wine("driver-state", probe, "open", "COM5")
    radio.stop()
    problems = mismatches(values_of(run.out), {"result": "1", "last_error": "Port Open Error"})
    assert not problems, "\n".join(problems) + run.logs()


def test_a_write_to_a_radio_that_stopped_reading_gives_up(stage, probe):
    # The simulated radio's processes are stopped, so the pseudo-terminal fills
    # up and takes nothing more.
    radio = stage.start_radio("driver-stall")
    stopped = radio.processes()
    assert stopped, "the simulated radio's processes were not found"
    for pid in stopped:
        os.kill(pid, signal.SIGSTOP)
    try:
        run = stage.wine("driver-stall", probe, "stall", "COM5")
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)
        radio.stop()
    values = values_of(run.out)
    error = values.get("write_error", "")
    assert values.get("write_result") == "1", run.logs()
    assert error.startswith("WriteFile Error [") and error.endswith("]"), run.logs()
    assert values.get("write_reason") == "the port took no bytes for 3 s", run.logs()
    assert int(values.get("wait_calls") or 0) > 1, run.logs()
    stage.notes.append(f"stalled write gave up: {error}, after {values.get('write_ms')} ms, "
                       f"{values.get('wait_calls')} write-wait calls")


@pytest.fixture(scope="module")
def reply_wait(stage, probe):
    """The probe's reply wait: it sends the start byte, takes the answer, waits
    with nothing coming, says "waiting" and waits again while the radio is
    taken away."""
    radio = stage.start_radio("driver-wait")
    radio.shared = True
    proc, out = stage.start_wine("driver-wait", probe, "wait", "COM5", seconds=60)
    try:
        wait_until(lambda: "state=waiting" in text_of(out).splitlines(), 30, "the probe's last wait")
    finally:
        radio.stop()
        proc.wait(90)
    return values_of(text_of(out)), excerpt(out) + excerpt(stage.work / "driver-wait.err")


def test_the_reply_wait_keeps_the_byte_it_took_for_the_next_read(reply_wait):
    values, logs = reply_wait
    problems = mismatches(values, {
        "result": "0", "device": r"\\.\COM5", "sent": "0", "waited": "true", "count": "1",
        "read": "0,1,06", "count_after": "0", "quiet_wait": "false"})
    assert not problems, "\n".join(problems) + logs


def test_the_reply_wait_notices_a_port_that_went_away(stage, reply_wait):
    # The wait is for 20 s; it must end long before.
    values, logs = reply_wait
    assert values.get("vanished_wait") == "true", logs
    assert values.get("vanished_count") == "-1", logs
    assert int(values.get("vanished_ms") or 20000) < 10000, logs
    stage.notes.append(f"the reply wait noticed the port gone after {values['vanished_ms']} ms of a 20 s wait")
