"""The port doctor and the package's udev rule on the kernel's FTDI driver.

One boot with the emulated FTDI adapter (USB ids 0403:6001, /dev/ttyUSB0):
  - its node made as udev makes it on Debian (root:dialout 0660), the doctor
    run as a user outside the group (nobody, no groups) says so and gives
    the usermod fix, as text and as JSON;
  - udevadm test with the package's rule (packaging/udev/70-morvel.rules, put
    into /run/udev/rules.d) gives the adapter's port ModemManager's ignore and
    the uaccess tag;
  - a rule file shaped like brltty's that claims 0403:6001: the doctor names
    it, with the fix that switches it off;
  - a write to a port whose node is missing (COM2, /dev/ttyUSB1) gives the
    doctor's words in its reason.
"""

from __future__ import annotations

import json
from pathlib import Path

from guest import GUEST_OUT, Radio
from test_kernel_drivers import BOOT_LIMIT, read

ROOT = Path(__file__).resolve().parents[2]

# As Debian's brltty package writes its rule for the USB braille displays
# whose ids a USB serial chip shares.
BRLTTY_RULE = """\
ACTION=="remove", GOTO="brltty_usb_end"
SUBSYSTEM!="usb", GOTO="brltty_usb_end"
ENV{DEVTYPE}!="usb_device", GOTO="brltty_usb_end"

# Device: 0403:6001
# EuroBraille (Esys, Iris)
ENV{PRODUCT}=="403/6001/*", ENV{BRLTTY_BRAILLE_DRIVER}="eu", GOTO="brltty_usb_run"

GOTO="brltty_usb_end"
LABEL="brltty_usb_run"
ENV{BRLTTY_BRAILLE_DEVICE}="usb:"
LABEL="brltty_usb_end"
"""


def udev_properties(printed: str) -> dict[str, str]:
    """The device's properties that udevadm test prints at its end (KEY=value lines)."""
    properties = {}
    for line in printed.splitlines():
        key, equals, value = line.partition("=")
        if equals and key and all(c.isupper() or c.isdigit() or c == "_" for c in key):
            properties[key] = value
    return properties


def test_doctor_and_the_udev_rule_on_the_ftdi_adapter(cli, guest, folder, small_image):
    brltty = folder / "85-brltty.rules"
    brltty.write_text(BRLTTY_RULE)
    rule = ROOT / "packaging" / "udev" / "70-morvel.rules"
    nobody = f"setpriv --reuid=65534 --regid=65534 --clear-groups {cli}"
    radio = Radio(cli, folder, "ftdi")
    try:
        boot = guest.boot(
            "doctor",
            f"cd {GUEST_OUT}; chgrp dialout /dev/ttyUSB0; chmod 0660 /dev/ttyUSB0;"
            f" {nobody} doctor --port /dev/ttyUSB0 > user.out 2> user.err; echo $? > user.status;"
            f" {nobody} doctor --json --port 1 > user.json 2> user.err2;"
            " udevadm test --action=add /sys/class/tty/ttyUSB0 > udevadm-without.out 2>&1;"
            f" mkdir -p /run/udev/rules.d; cp {rule} /run/udev/rules.d/70-morvel.rules;"
            " udevadm test --action=add /sys/class/tty/ttyUSB0 > udevadm.out 2>&1;"
            " echo $? > udevadm.status;"
            f" cp {brltty} /run/udev/rules.d/85-brltty.rules;"
            f" {cli} doctor --json --port /dev/ttyUSB0 > brltty.json 2> brltty.err;"
            " echo $? > brltty.status;"
            f" {cli} write --json --port 2 {small_image} > missing.json 2> missing.err;"
            " echo $? > missing.status",
            ftdi=radio)
        assert boot.wait(BOOT_LIMIT) == 0
    finally:
        radio.stop()
    out = boot.out

    # A user outside the group.
    assert read(out, "user.status").strip() == "1", read(out, "user.err")
    assert read(out, "user.out").splitlines() == [
        "/dev/ttyUSB0",
        "  problem: /dev/ttyUSB0 may be opened by its owner root and the group dialout, and you"
        " (nobody) are not in dialout.",
        "  fix: sudo usermod -aG dialout nobody, then log out and in again.",
    ]
    as_json = json.loads(read(out, "user.json"))
    assert as_json["port"] == "COM1" and as_json["device"] == "/dev/ttyUSB0", as_json
    assert [f["check"] for f in as_json["findings"]] == ["access"], as_json

    # The package's rule, as udev applies it to the adapter's port; without
    # it the port has neither.
    udevadm = read(out, "udevadm.out")
    assert read(out, "udevadm.status").strip() == "0", udevadm
    assert "Reading rules file: /run/udev/rules.d/70-morvel.rules" in udevadm, udevadm
    properties = udev_properties(udevadm)
    assert properties.get("ID_VENDOR_ID") == "0403", udevadm
    assert properties.get("ID_MODEL_ID") == "6001", udevadm
    assert properties.get("ID_MM_DEVICE_IGNORE") == "1", udevadm
    assert "uaccess" in properties.get("TAGS", "").split(":"), udevadm
    without = udev_properties(read(out, "udevadm-without.out"))
    assert without.get("ID_VENDOR_ID") == "0403", read(out, "udevadm-without.out")
    assert "ID_MM_DEVICE_IGNORE" not in without
    assert "uaccess" not in without.get("TAGS", "").split(":")

    # A rule shaped like brltty's that claims the adapter; the package's own
    # rule beside it, which names the same ids, claims nothing.
    assert read(out, "brltty.status").strip() == "1", read(out, "brltty.err")
    findings = json.loads(read(out, "brltty.json"))["findings"]
    assert [f["check"] for f in findings] == ["brltty"], findings
    assert "/run/udev/rules.d/85-brltty.rules claims the USB ids 0403:6001" in (
        findings[0]["problem"])
    assert "sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules" in findings[0]["fix"]

    # A port whose node is missing: the write's reason carries the doctor's words.
    assert read(out, "missing.status").strip() == "1", read(out, "missing.err")
    events = [json.loads(line) for line in read(out, "missing.json").splitlines() if line]
    assert events and events[-1]["event"] == "failed", read(out, "missing.err")
    assert events[-1]["reason"].startswith(
        "Port Open Error: COM2 (COM2: /dev/ttyUSB1 does not exist). There is no /dev/ttyUSB1:"
        " the cable is not plugged in, or no driver has taken its adapter."), events[-1]
