"""Fixtures of the guest tests: the program under test, the guest's images,
and a folder per test that the guest can read (the host's root is its root)."""

from __future__ import annotations

import os
import random
from pathlib import Path

import pytest

import guest as guest_module

ROOT = Path(__file__).resolve().parents[2]


def pytest_addoption(parser):
    parser.addoption("--morvel-cli", default=os.environ.get("MORVEL_CLI", ""),
                     help="the morvel-cli to run in the guest (default build/default/morvel-cli)")
    parser.addoption("--guest-work", default=os.environ.get("MORVEL_GUEST_WORK", ""),
                     help="the folder for the guest's images and runs (default build/guest)")


@pytest.fixture(scope="session")
def cli(request) -> Path:
    given = request.config.getoption("--morvel-cli") or str(ROOT / "build/default/morvel-cli")
    path = Path(given).resolve()
    if not os.access(path, os.X_OK):
        pytest.fail(f"{path} is not an executable morvel-cli (build it, or pass --morvel-cli)")
    return path


@pytest.fixture(scope="session")
def work(request) -> Path:
    given = request.config.getoption("--guest-work") or str(ROOT / "build/guest")
    folder = Path(given).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    return folder


@pytest.fixture(scope="session")
def images(work) -> guest_module.GuestImages:
    try:
        return guest_module.prepare_images(work)
    except guest_module.GuestUnavailable as reason:
        # scripts/guest-tests.sh checks this first and skips the stage, saying
        # so; a test run that gets here was meant to run the guest.
        pytest.fail(f"the guest cannot run here: {reason}")


@pytest.fixture
def folder(work, request) -> Path:
    """A fresh folder for one test, readable by the guest at the same path."""
    path = work / "runs" / request.node.name.replace("[", "-").replace("]", "")
    if path.exists():
        for child in sorted(path.rglob("*"), reverse=True):
            if child.is_dir() and not child.is_symlink():
                child.rmdir()
            else:
                child.unlink()
    path.mkdir(parents=True, exist_ok=True)
    return path


@pytest.fixture
def guest(images, folder) -> guest_module.Guest:
    return guest_module.Guest(images, folder)


@pytest.fixture(scope="session")
def full_image(work) -> Path:
    """A full image (262,144 bytes, the most a write sends) of reproducible
    noise, with start bytes and zeros among it."""
    path = work / "QB318_V9999.dat"
    generator = random.Random(484)
    data = bytearray(generator.randbytes(262144))
    for at in range(0, len(data), 4099):
        data[at] = 0x07
    path.write_bytes(bytes(data))
    return path


@pytest.fixture(scope="session")
def small_image(work) -> Path:
    path = work / "QB318_V0001.dat"
    path.write_bytes(bytes((i * 7 + 3) & 0xFF for i in range(3000)))
    return path
