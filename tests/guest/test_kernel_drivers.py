"""morvel-cli against the kernel's own serial drivers, in a QEMU guest.

Pseudo-terminals have no driver behind them: no output queue, no modem
lines, no USB adapter to unplug, no latency timer. Here the real program runs
in a guest on Debian's kernel against its 8250 UART driver (/dev/ttyS1) and
its FTDI USB serial driver (/dev/ttyUSB0 on QEMU's usb-serial), with the
simulated radio on the host end of each line. Three boots: one with both
lines, in which morvel-cli lists the ports and writes a full image through
each driver in turn, each to a radio of its own; one in which the adapter is
unplugged during a write; one for the adapter's latency timer.
"""

from __future__ import annotations

import json
import re
import shutil
import time
from dataclasses import dataclass
from pathlib import Path

import pytest

from guest import FTDI_LATENCY_TIMER, GUEST_OUT, Guest, Radio

# Generous limits: a boot takes seconds on an idle machine, but the guest is
# emulated (no KVM) and the machine may be busy. They only guard against a
# hang; nothing waits for them to pass.
BOOT_LIMIT = 240
EVENT_LIMIT = 180

LINES = {"uart": "/dev/ttyS1", "ftdi": "/dev/ttyUSB0"}
LATENCY_TIMER = FTDI_LATENCY_TIMER


def expected_wire(image: bytes) -> bytes:
    """What the radio receives: the image in 1024-byte blocks, the last one
    filled with zeros, and a closing zero block."""
    return image + bytes((len(image) // 1024 + 1) * 1024 - len(image))


def byte_sum(data: bytes) -> str:
    return f"{sum(data) & 0xFFFFFFFF:08X}"


def read(out: Path, name: str) -> str:
    path = out / name
    return path.read_text(errors="replace") if path.exists() else f"<no {name}>"


def json_events(text: str) -> list[dict]:
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def start_radios(cli: Path, folder: Path, *names: str) -> dict[str, Radio]:
    radios: dict[str, Radio] = {}
    try:
        for name in names:
            radios[name] = Radio(cli, folder, name)
    except BaseException:
        for radio in radios.values():
            radio.stop()
        raise
    return radios


@dataclass
class BothLines:
    """The boot with both lines: what the guest wrote and the two radios."""
    out: Path
    radios: dict[str, Radio]


@pytest.fixture(scope="module")
def both_lines(cli, images, work, full_image) -> BothLines:
    """One boot with the UART and the FTDI adapter, each on a radio of its
    own: the kernel's UART types, "morvel-cli ports", then a full image
    through each driver, one after the other."""
    folder = work / "runs" / "both-lines"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    radios = start_radios(cli, folder, "uart", "ftdi")
    writes = "".join(
        f" {cli} write --port {LINES[line]} {full_image}"
        f" > write-{line}.out 2> write-{line}.err; echo $? > write-{line}.status;"
        for line in ("uart", "ftdi"))
    try:
        boot = Guest(images, folder).boot(
            "both-lines",
            f"cd {GUEST_OUT} && for n in 0 1 2 3; do cat /sys/class/tty/ttyS$n/type; done"
            f" > uart-types; {cli} ports > ports.out 2> ports.err; echo $? > ports.status;"
            + writes,
            uart=radios["uart"], ftdi=radios["ftdi"])
        assert boot.wait(BOOT_LIMIT) == 0
    finally:
        for radio in radios.values():
            radio.stop()
    return BothLines(boot.out, radios)


@pytest.mark.parametrize("line", ["uart", "ftdi"])
def test_full_image_reaches_the_radio_byte_exact(both_lines, full_image, line):
    out, radio = both_lines.out, both_lines.radios[line]
    details = f"stdout:\n{read(out, f'write-{line}.out')}\nstderr:\n{read(out, f'write-{line}.err')}"
    assert read(out, f"write-{line}.status").strip() == "0", details

    image = full_image.read_bytes()
    received = radio.image()
    assert len(received) == len(expected_wire(image)), details
    assert received == expected_wire(image), "the radio received other bytes than the image"
    report = radio.report()
    assert report["sessions"] == "1"
    assert report["stray_bytes"] == "0"
    printed = re.search(r"([0-9A-F]{8}) \(PC\)", read(out, f"write-{line}.out"))
    assert printed, details
    assert printed.group(1) == byte_sum(image) == report["sum"]


def test_ports_lists_the_adapter_and_the_uart_that_exist(both_lines):
    out = both_lines.out
    # The kernel makes four 8250 nodes; only ttyS0 (the console) and ttyS1
    # (the radio's line) have a UART behind them.
    assert read(out, "uart-types").split() == ["4", "4", "0", "0"]
    assert read(out, "ports.status").strip() == "0", read(out, "ports.err")
    assert read(out, "ports.out").splitlines() == [
        "COM1   (CBX-9)   /dev/ttyUSB0",
        "COM17   /dev/ttyS0",
        "COM18   /dev/ttyS1",
    ]


def test_unplugged_adapter_fails_the_write_promptly_and_lets_the_port_go(
        cli, guest, folder, full_image, small_image):
    radio = start_radios(cli, folder, "ftdi")["ftdi"]
    try:
        boot = guest.boot(
            "unplug",
            f"cd {GUEST_OUT}; {cli} write --json --port /dev/ttyUSB0 {full_image}"
            " > write.json 2> write.err; status=$?; echo $status > write.status;"
            " echo \"guest: the write ended with $status\";"
            # A new adapter gets ttyUSB0 only once the unplugged one is let go:
            # the write that follows shows that the port was released.
            " i=0; while [ ! -e /dev/ttyUSB0 ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done;"
            f" {cli} write --json --port /dev/ttyUSB0 {small_image}"
            " > again.json 2> again.err; echo $? > again.status",
            ftdi=radio, qmp=True)
        try:
            assert radio.output.wait_for(r"^session 1 block 40:", EVENT_LIMIT), (
                f"the write did not reach block 40; console:\n{boot.console.text()}")
            unplugged = time.monotonic()
            boot.qmp.execute("device_del", id="ftdi")
            ended = boot.console.wait_for(r"guest: the write ended with (\d+)", EVENT_LIMIT)
            assert ended, f"the write did not end after the unplug:\n{boot.console.text()}"
            took = ended[1] - unplugged
            print(f"\nunplug to the end of morvel-cli, seen on the guest's console: {took:.2f} s")
            # Plug a new adapter in, on a new line to the same radio.
            boot.qmp.execute("chardev-add", id="radio2", backend={
                "type": "socket",
                "data": {"addr": {"type": "unix", "data": {"path": str(radio.socket)}},
                         "server": False}})
            boot.qmp.execute("device_add", driver="usb-serial", id="ftdi2", bus="xhci.0",
                             chardev="radio2")
            assert boot.wait(BOOT_LIMIT) == 0
        finally:
            boot.kill()
    finally:
        radio.stop()
    out = boot.out
    events = json_events(read(out, "write.json"))
    assert read(out, "write.status").strip() == "1", read(out, "write.err")
    assert events[-1]["event"] == "failed", events[-3:]
    reason = events[-1]["reason"]
    # The driver's own error, not a wait for a reply running out.
    assert "Input/output error" in reason or "No such device" in reason, reason
    assert "within 3 s" not in reason, reason
    assert not any(e["event"] == "done" for e in events)
    assert 40 <= max(e.get("block", 0) for e in events) < 257

    again = json_events(read(out, "again.json"))
    assert read(out, "again.status").strip() == "0", read(out, "again.err")
    assert again[0]["device"] == "/dev/ttyUSB0"
    assert again[-1]["event"] == "done"
    assert radio.image() == expected_wire(small_image.read_bytes())


def test_adapter_latency_timer_is_put_back_after_the_write(cli, guest, folder, full_image):
    # The radio answers each block 20 ms late, so that the write lasts some
    # seconds: the guest's shell reads the timer when it sees block 1's line,
    # and on a busy host it could see that line only after a write at the
    # emulated adapter's full speed (under a second) had ended.
    radio = Radio(cli, folder, "ftdi", "--delay", "20")
    try:
        boot = guest.boot(
            "latency",
            # The emulated chip reads 0 at first; 16 ms is the real chip's
            # default, which the write must leave as it found it.
            f"cd {GUEST_OUT}; echo 16 > {LATENCY_TIMER}; cat {LATENCY_TIMER} > latency.before;"
            f" ({cli} write --json --port /dev/ttyUSB0 {full_image} 2> write.err;"
            " echo $? > write.status) | while IFS= read -r line; do"
            "   printf '%s\\n' \"$line\" >> write.json;"
            "   case \"$line\" in *'\"event\":\"block\",\"block\":1,'*)"
            f"     cat {LATENCY_TIMER} > latency.during;; esac;"
            " done;"
            f" cat {LATENCY_TIMER} > latency.after",
            ftdi=radio)
        assert boot.wait(BOOT_LIMIT) == 0
    finally:
        radio.stop()
    out = boot.out
    assert read(out, "write.status").strip() == "0", read(out, "write.err")
    assert json_events(read(out, "write.json"))[-1]["event"] == "done"
    assert radio.image() == expected_wire(full_image.read_bytes())
    timers = [read(out, f"latency.{when}").strip() for when in ("before", "during", "after")]
    assert timers == ["16", "1", "16"], "latency timer before, during and after the write"
