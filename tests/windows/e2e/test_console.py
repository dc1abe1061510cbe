"""The console programs under Wine: the core's unit tests (ctest), the version
label, port discovery through the registry, the single-copy guard."""

from __future__ import annotations

import re
import subprocess

import pytest

from wine_stage import excerpt, text_of, wait_until

# ---------------------------------------------------------------- unit tests

SUMMARY = re.compile(r"^\d+% tests passed, (\d+) tests? failed out of (\d+)", re.M)
RESULT = re.compile(r"^ *\d+/\d+ Test +#\d+: (\S+) .*?(\*\*\*|Not Run|Passed)", re.M)


def test_output(log: str, name: str) -> str:
    """What ctest printed under a test's result line."""
    lines, inside = [], False
    for line in log.splitlines():
        result = re.match(r"^ *\d+/\d+ Test +#\d+: (\S+) ", line)
        if result:
            inside = result.group(1) == name
            continue
        if re.match(r"^\d+% tests passed", line):
            inside = False
        if re.match(r"^ *Start +\d+: ", line):
            continue
        if inside:
            lines.append(line)
    return "\n".join(lines)


test_output.__test__ = False  # a helper, not a test


def failure_excerpt(output: str) -> list[str]:
    """The lines of a share's output that tell what failed: each failed test
    from its RUN line to its FAILED line, or, when none ended so (a crash or a
    hang), the last lines."""
    lines = output.splitlines()
    shown, test = [], []
    for line in lines:
        if line.startswith("[ RUN      ]"):
            test = [line]
        elif test:
            test.append(line)
            if line.startswith("[  FAILED  ]"):
                shown.extend(test[-40:])
                test = []
            elif line.startswith("[       OK ]"):
                test = []
    return shown or lines[-40:]


def test_core_unit_tests_under_wine(stage):
    """ctest --preset windows: each test program runs in shares (GoogleTest's
    sharding, MORVEL_TEST_SHARDS), each share a ctest test in a Wine process of
    its own."""
    tests_exe = stage.program("tests/morvel_core_tests.exe")
    assert tests_exe.is_file(), f"{tests_exe} is missing"
    run = stage.run("ctest", ["ctest", "--preset", "windows", f"-j{stage.jobs}"], 900, cwd=stage.root)
    log = text_of(run.out_path) + text_of(run.err_path)
    summary = SUMMARY.search(log)
    assert summary, f"ctest ended with status {run.status} and no summary" + run.logs()
    bad, total = int(summary.group(1)), int(summary.group(2))
    stage.notes.append(f"windows unit tests: {summary.group(0)}")
    assert total > 0, "ctest found no tests"
    failed = [name for name, result in RESULT.findall(log) if result != "Passed"]
    assert len(failed) >= bad, f"{bad - len(failed)} failed tests could not be named from the log"

    # On a loaded machine a Wine process has been seen to end within 0.03 s,
    # before the test program in it began. A share that failed without having
    # begun is run once more; a share that began and failed is a failure as it
    # stands.
    problems = []
    if failed:
        rerun = stage.run("ctest-rerun", ["ctest", "--preset", "windows", "--rerun-failed"], 300,
                          cwd=stage.root)
        rerun_log = text_of(rerun.out_path)
        for name in failed:
            first = test_output(log, name)
            began = "[==========] Running" in first
            passed_again = re.search(rf"^ *\d+/\d+ Test +#\d+: {re.escape(name)} \.* *Passed",
                                     rerun_log, re.M)
            if not began and passed_again:
                stage.notes.append(f"{name}: Wine did not start it the first time; it passed when run again")
            else:
                problems.append(f"{name}\n" + "\n".join("    | " + line for line in failure_excerpt(first)))
    assert not problems, "failed under Wine:\n" + "\n".join(problems) + \
        f"\n(the whole logs: {run.out_path}, {stage.work / 'ctest-rerun.out'})"
    assert run.status == 0 or failed, f"ctest ended with status {run.status}" + run.logs()


# ---------------------------------------------------------------- version

@pytest.mark.parametrize("release_version, label", [
    (None, "MORVEL Ver.2.00"),
    ("NO", "MORVEL Ver.2.00.00"),
], ids=["RELEASEVERSION unset", "RELEASEVERSION=NO"])
def test_version_label_from_the_version_resource(stage, release_version, label):
    env = {} if release_version is None else {"RELEASEVERSION": release_version}
    run = stage.wine(f"version-{release_version or 'unset'}", stage.cli_exe, "--version",
                     env=env, unset=("RELEASEVERSION",))
    assert (run.status, run.out.strip("\n")) == (0, label), run.logs()


# ---------------------------------------------------------------- discovery

SERIALCOMM = r"""REGEDIT4

[HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\Serial0"="COM1"
"\\Device\\Serial1"="COM10"
"\\Device\\USBSER000"="COM5"
"\\Device\\VCP0"="COM12"
"\\Device\\VCP1\\Device\\USBSER001"="COM8"
"COM2"="COM2"
"\\Device\\LtMoDeM0"="COM7"
"\\Device\\Serial2"="com3"
"\\Device\\Serial3"="COMX"
"\\Device\\Serial4"=""
"\\Device\\Serial5"=dword:00000009
"COM"="COM9"
"\\device\\serial6"="COM4"
"\\Device\\Serial7"="COM6"
"\\Device\\Serial8"="COM11"
"\\Device\\Serial9"="COM3"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\PCI\VEN_1415&DEV_C158\4&1234&0&00E0]
"FriendlyName"="PCI Serial Port (COM6)"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\PCI\VEN_1415&DEV_C158\4&1234&0&00E1]
"FriendlyName"="PCI Serial Port (COM30)"

[HKEY_LOCAL_MACHINE\Enum\WDM_MODEM\USB_MODEM\0000]
"PORTNAME"="COM11"
"""

# COM1, COM2, COM3 (a device shows (COM30), not (COM3)), the two USB kinds
# (USBSER wins over VCP in one name), COM10 after COM8. Left out: a modem value
# name in mixed case, lower-case data, no number, empty data, data that is not
# text, a name that is only a prefix, a lower-case prefix, a port that a PCI
# device names, a port that a WDM modem names.
EXPECTED_PORTS = ["COM1", "COM2", "COM3", "COM5   (CBX-7)", "COM8   (CBX-7)", "COM10",
                  "COM12   (CBX-9)"]


def test_ports_lists_the_serial_ports_of_the_registry(stage):
    # The serial port key is rebuilt at every server start, so its values are
    # put there while the persistent server runs. Wine's own values are removed
    # first; the key itself stays (it is volatile, and reg import cannot create
    # it again).
    (stage.work / "serialcomm.reg").write_text(SERIALCOMM)
    deleted = stage.wine("reg-delete", "reg", "delete", r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM", "/va", "/f")
    assert deleted.status == 0, "the registry's serial ports could not be cleared" + deleted.logs()
    imported = stage.wine("reg-import", "reg", "import", "serialcomm.reg")
    assert imported.status == 0, "the test values could not be put into the registry" + imported.logs()

    run = stage.wine("ports", stage.cli_exe, "ports")
    assert run.status == 0, run.logs()
    assert run.out.splitlines() == EXPECTED_PORTS, run.logs()


# ---------------------------------------------------------------- single copy

def test_single_copy_guard_holds_across_programs(stage):
    """A probe program takes the guard (a named mutex) and holds it until its
    standard input ends: a second copy meanwhile is refused, a copy after the
    first one ended takes it."""
    probe = stage.program("tests/windows/instance_probe.exe")
    assert probe.is_file(), f"{probe} is missing"

    first, first_out = stage.start_wine("first", probe, seconds=60, stdin=subprocess.PIPE)
    try:
        wait_until(lambda: "acquired" in text_of(first_out).split(), 30,
                   "the first copy takes the guard")

        second = stage.wine("second", probe)
        assert (second.status, second.out.split()) == (1, ["refused"]), \
            "a second copy at the same time is refused" + second.logs()
    finally:
        assert first.stdin is not None
        first.stdin.close()
        status = first.wait(60)
    assert status == 0 and "released" in text_of(first_out).split(), \
        f"the first copy keeps the guard until it ends: status {status}" + excerpt(first_out)

    third = stage.wine("third", probe)
    assert (third.status, third.out.split()[:1]) == (0, ["acquired"]), \
        "a copy started after the first one ended takes the guard" + third.logs()
