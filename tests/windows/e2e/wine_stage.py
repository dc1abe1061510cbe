"""The pieces the Windows end-to-end tests are made of: a Wine prefix of the
stage's own with a persistent server, a virtual X server, the simulated radio
(the native morvel-cli) behind COM5, and waits that end on an event (a line
arriving, a file appearing, a window showing, a process ending) or at a time
limit, never after a fixed time."""

from __future__ import annotations

import ctypes
import ctypes.util
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional, TypeVar

T = TypeVar("T")

COM_PORT = 5  # not COM1: Wine points com1 at /dev/ttyS0 at every start
POLL_INTERVAL = 0.02


class WaitTimeout(AssertionError):
    pass


def wait_until(condition: Callable[[], T], seconds: float, what: str) -> T:
    """Checks the condition until it gives a true value, and returns it;
    raises WaitTimeout naming `what` when the time limit passes first."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"{what}: not within {seconds:g} s")
        time.sleep(POLL_INTERVAL)


def text_of(path: Path) -> str:
    """A file's text without carriage returns; empty when it does not exist."""
    try:
        return path.read_bytes().decode("utf-8", "replace").replace("\r", "")
    except FileNotFoundError:
        return ""


def values_of(text: str) -> dict[str, str]:
    """The key=value lines of a text; the first one of each key wins."""
    values: dict[str, str] = {}
    for line in text.splitlines():
        key, sep, value = line.partition("=")
        if sep and key not in values:
            values[key] = value
    return values


def excerpt(path: Path, lines: int = 30) -> str:
    """A log file, indented, for an assertion message."""
    text = text_of(path)
    if not text:
        return ""
    body = "\n".join("    | " + line for line in text.splitlines()[:lines])
    return f"\n  -- {path.name}:\n{body}"


@dataclass
class Run:
    """A finished program: its status and what it printed."""

    status: int
    out: str
    err: str
    out_path: Path
    err_path: Path

    def logs(self, lines: int = 30) -> str:
        return excerpt(self.out_path, lines) + excerpt(self.err_path, lines)


class Radio:
    """The simulated radio: the native morvel-cli serving a pseudo-terminal
    that it publishes as COM5, in a session of its own (the pseudo-terminal
    becomes its controlling terminal, so that wineserver does not take it).
    Its output is read as it comes; its report and the image it received are
    files it writes."""

    def __init__(self, stage: "Stage", name: str, options: tuple[str, ...]):
        self.stage = stage
        self.name = name
        self.report_path = stage.work / f"{name}.report"
        self.image_path = stage.work / f"{name}.image"
        self.log_path = stage.work / f"{name}.radio"
        for path in (self.report_path, self.image_path, stage.published):
            path.unlink(missing_ok=True)
        self._lines: list[str] = []
        self._changed = threading.Condition()
        self._ended = False
        self.proc = subprocess.Popen(
            ["timeout", "-k", "5", "300", str(stage.native_cli), "simulate",
             "--port", str(COM_PORT), "--port-dir", str(stage.ports_dir), "--ctty",
             "--report", str(self.report_path), "--image", str(self.image_path), *options],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self) -> None:
        assert self.proc.stdout is not None
        with open(self.log_path, "wb") as log:
            for raw in self.proc.stdout:
                log.write(raw)
                log.flush()
                with self._changed:
                    self._lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                    self._changed.notify_all()
        with self._changed:
            self._ended = True
            self._changed.notify_all()

    def wait_line(self, pattern: str, seconds: float) -> bool:
        """Waits for an output line that matches; false when the radio ended
        or the time ran out first."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + seconds
        with self._changed:
            while True:
                if any(expression.search(line) for line in self._lines):
                    return True
                left = deadline - time.monotonic()
                if self._ended or left <= 0:
                    return False
                self._changed.wait(left)

    def wait_published(self, seconds: float = 30) -> bool:
        return self.wait_line(rf"^Simulated radio on COM{COM_PORT} ", seconds) and \
            self.stage.published.is_symlink()

    def slave_path(self) -> str:
        return os.readlink(self.stage.published)

    def processes(self) -> list[int]:
        """The radio's processes: every level below the process started here."""
        found: list[int] = []

        def below(pid: int) -> None:
            for tasks in Path(f"/proc/{pid}/task").glob("*/children"):
                try:
                    children = tasks.read_text().split()
                except OSError:
                    continue
                for child in children:
                    found.append(int(child))
                    below(int(child))

        below(self.proc.pid)
        return found

    def stop(self) -> None:
        """Stops the radio; it writes its report as it ends."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._reader.join(10)
        if self in self.stage.radios:
            self.stage.radios.remove(self)

    def report(self) -> dict[str, str]:
        return values_of(text_of(self.report_path))

    def image(self) -> bytes:
        try:
            return self.image_path.read_bytes()
        except FileNotFoundError:
            return b""

    def logs(self) -> str:
        return excerpt(self.log_path) + excerpt(self.report_path)


@dataclass
class Stage:
    """The Windows build, its Wine prefix and the folder the runs log into."""

    root: Path
    native_cli: Path
    jobs: int
    display: Optional[str] = None
    radios: list[Radio] = field(default_factory=list)
    notes: list[str] = field(default_factory=list)
    measurements: list[str] = field(default_factory=list)

    @property
    def build(self) -> Path:
        return self.root / "build" / "windows"

    @property
    def prefix(self) -> Path:
        # The windows test preset runs its tests in this prefix too.
        return self.build / "wineprefix"

    @property
    def work(self) -> Path:
        return self.build / "wine-run"

    @property
    def ports_dir(self) -> Path:
        return self.work / "ports"

    @property
    def published(self) -> Path:
        return self.ports_dir / f"COM{COM_PORT}"

    @property
    def cli_exe(self) -> Path:
        return self.build / "morvel-cli.exe"

    def program(self, relative: str) -> Path:
        return self.build / relative

    def run(self, name: str, command: list[str], seconds: float, cwd: Optional[Path] = None,
            env: Optional[dict[str, str]] = None, unset: tuple[str, ...] = ()) -> Run:
        """Runs a program to its end, bounded in time, with its output in
        files NAME.out and NAME.err (files, not pipes: a pipe would be held
        open by any helper process Wine starts)."""
        out_path = self.work / f"{name}.out"
        err_path = self.work / f"{name}.err"
        environment = dict(os.environ)
        for key in unset:
            environment.pop(key, None)
        environment.update(env or {})
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            status = subprocess.call(
                ["timeout", "-k", "5", str(int(seconds)), *command], cwd=cwd or self.work,
                stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=environment)
        return Run(status, text_of(out_path), text_of(err_path), out_path, err_path)

    def wine(self, name: str, program: Path | str, *args: str, seconds: float = 60,
             cwd: Optional[Path] = None, env: Optional[dict[str, str]] = None,
             unset: tuple[str, ...] = ()) -> Run:
        """Runs a Windows program under Wine to its end."""
        return self.run(name, ["wine", str(program), *args], seconds, cwd, env, unset)

    def start_wine(self, name: str, program: Path | str, *args: str, seconds: float = 120,
                   cwd: Optional[Path] = None, env: Optional[dict[str, str]] = None,
                   stdin: int | None = subprocess.DEVNULL) -> tuple[subprocess.Popen, Path]:
        """Starts a Windows program under Wine and returns at once: the process
        and the file its standard output goes to."""
        out_path = self.work / f"{name}.out"
        environment = dict(os.environ)
        environment.update(env or {})
        with open(out_path, "wb") as out, open(self.work / f"{name}.err", "wb") as err:
            proc = subprocess.Popen(
                ["timeout", "-k", "5", str(int(seconds)), "wine", str(program), *args],
                cwd=cwd or self.work, stdin=stdin, stdout=out, stderr=err, env=environment)
        return proc, out_path

    def start_radio(self, name: str, *options: str) -> Radio:
        """Starts the simulated radio and waits until it has published COM5."""
        self.ports_dir.mkdir(parents=True, exist_ok=True)
        radio = Radio(self, name, options)
        self.radios.append(radio)
        if not radio.wait_published():
            radio.stop()
            raise AssertionError(f"the simulated radio did not publish COM{COM_PORT}"
                                 + radio.logs())
        return radio

    def stop_radios(self) -> None:
        for radio in list(self.radios):
            radio.stop()


def start_xvfb(work: Path) -> tuple[subprocess.Popen, str]:
    """Starts a virtual X server on a free display number; returns it once it
    has said which number it took."""
    read_end, write_end = os.pipe()
    with open(work / "xvfb.log", "wb") as log:
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    try:
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    finally:
        os.close(read_end)
    if not number.strip():
        proc.terminate()
        proc.wait()
        raise AssertionError("Xvfb did not start" + excerpt(work / "xvfb.log"))
    return proc, ":" + number.decode().strip()


def stop_wineserver(seconds: int = 30) -> None:
    subprocess.call(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    subprocess.call(["timeout", str(seconds), "wineserver", "-w"], stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prefix_template() -> Path:
    """Where a prefix just made by wineboot is kept for the next runs: in the
    user's cache, under the Wine version and the settings it was made with.
    Making one takes most of a minute of processor time; a copy, a second."""
    version = subprocess.run(["wine", "--version"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True).stdout.strip() or "unknown"
    key = re.sub(r"[^A-Za-z0-9.-]", "_", f"{version}-{os.environ.get('WINEDLLOVERRIDES', '')}")
    cache = Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache")
    return cache / "morvel" / "wine-prefix" / key


def make_prefix(stage: Stage) -> None:
    """A fresh prefix: a copy of the one kept in the user's cache, or else made
    by wineboot (and then kept). wineboot returns while its helpers still
    write the prefix, and wineserver -w waits until they and the server have
    finished. Then a persistent server and one warm-up program start Wine's
    background processes once, outside any pipe, so that every later program
    starts in a fraction of a second and leaves nothing running behind it."""
    log = stage.work / "wineboot.log"
    template = prefix_template()
    with open(log, "ab") as out:
        def call(seconds: int, *command: str) -> int:
            return subprocess.call(["timeout", "-k", "5", str(seconds), *command],
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=out)

        if (template / "system.reg").is_file():
            shutil.copytree(template, stage.prefix, symlinks=True)
        else:
            if call(180, "wine", "wineboot", "-i") != 0 or call(60, "wineserver", "-w") != 0:
                raise AssertionError("wineboot -i did not finish" + excerpt(log))
            # Kept whole or not at all: copied beside its place, then renamed.
            partial = template.with_name(template.name + f".{os.getpid()}")
            shutil.rmtree(partial, ignore_errors=True)
            try:
                partial.parent.mkdir(parents=True, exist_ok=True)
                shutil.copytree(stage.prefix, partial, symlinks=True)
                partial.rename(template)
            except OSError:
                shutil.rmtree(partial, ignore_errors=True)
        call(30, "wineserver", "-p")
        if call(60, "wine", "cmd", "/c", "exit") != 0:
            raise AssertionError("the warm-up program did not run" + excerpt(log))


# The serial driver's custom speed: TCGETS2 / TCSETS2 on x86-64 Linux, and the
# termios2 layout (four flag words, the line discipline, 19 control characters,
# the two speeds).
TCGETS2 = 0x802C542A
TCSETS2 = 0x402C542B
TERMIOS2 = struct.Struct("=4IB19s2I")
CBAUD = 0o010017
BOTHER = 0o010000


def set_custom_speed(device: str, speed: int) -> None:
    """Sets a speed that has no Windows code on a terminal, through termios2."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        buffer = bytearray(TERMIOS2.size)
        fcntl.ioctl(fd, TCGETS2, buffer)
        fields = list(TERMIOS2.unpack(buffer))
        fields[2] = (fields[2] & ~CBAUD) | BOTHER
        fields[6] = fields[7] = speed
        fcntl.ioctl(fd, TCSETS2, TERMIOS2.pack(*fields))
    finally:
        os.close(fd)


# ---------------------------------------------------------------- the X screen

def have_gui_tools() -> bool:
    return all(shutil.which(tool) for tool in ("Xvfb", "xdotool", "import"))


def find_window(title: str) -> Optional[str]:
    """The id of a visible window with exactly that title."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def count_windows(title: str) -> int:
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return len(found.stdout.split())


def wait_window(title: str, seconds: float) -> str:
    return wait_until(lambda: find_window(title), seconds, f'a window "{title}"')


def wait_window_gone(title: str, seconds: float) -> None:
    wait_until(lambda: find_window(title) is None, seconds, f'the window "{title}" gone')


def geometry(window: str) -> dict[str, int]:
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           capture_output=True, text=True, check=True).stdout
    return {key: int(value) for key, value in values_of(shell).items() if value.lstrip("-").isdigit()}


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the colour masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _Screen:
    """A connection to the X server, to read single pixels of the screen (a
    whole-screen capture with imagemagick takes over a second)."""

    def __init__(self, display: str):
        self.name = display
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        self.xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XGetPixel.restype = ctypes.c_ulong
        self.xlib.XGetPixel.argtypes = [ctypes.POINTER(_XImage), ctypes.c_int, ctypes.c_int]
        self.xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.display = self.xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError(f"cannot open the X display {display}")
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        all_planes, z_pixmap = 0xFFFFFFFFFFFFFFFF, 2
        image = self.xlib.XGetImage(self.display, self.root, x, y, 1, 1, all_planes, z_pixmap)
        if not image:
            raise AssertionError(f"cannot read the screen at ({x}, {y})")
        try:
            value = self.xlib.XGetPixel(image, 0, 0)
            masks = image.contents.red_mask, image.contents.green_mask, image.contents.blue_mask
        finally:
            self.xlib.XDestroyImage(image)

        def channel(mask: int) -> int:
            shift = (mask & -mask).bit_length() - 1
            return ((value & mask) >> shift) * 255 // (mask >> shift)

        red, green, blue = (channel(mask) for mask in masks)
        return red, green, blue


_screen: Optional[_Screen] = None


def pixel(x: int, y: int) -> tuple[int, int, int]:
    """A pixel of the screen, as red, green, blue."""
    global _screen
    if _screen is None or _screen.name != os.environ.get("DISPLAY"):
        _screen = _Screen(os.environ["DISPLAY"])
    return _screen.pixel(x, y)


def colour_name(rgb: tuple[int, int, int]) -> str:
    """green, red, yellow or the pixel's value, as the lamp's colours are told apart."""
    r, g, b = rgb
    if r < 100 and g > 150 and b < 100:
        return "green"
    if r > 150 and g < 100 and b < 100:
        return "red"
    if r > 150 and g > 150 and b < 100:
        return "yellow"
    return f"rgb({r},{g},{b})"


def wait_colour(x: int, y: int, expected: str, seconds: float) -> str:
    """Waits until the pixel shows the colour; returns the colour it showed
    last (the expected one, or what it was when the time ran out)."""
    seen = [""]

    def shows() -> bool:
        seen[0] = colour_name(pixel(x, y))
        return seen[0] == expected

    try:
        wait_until(shows, seconds, f"colour {expected} at ({x}, {y})")
    except WaitTimeout:
        pass
    return seen[0]


def click(x: int, y: int) -> None:
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def key_to(window: str, key: str) -> None:
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def screenshot(path: Path) -> None:
    subprocess.run(["import", "-window", "root", str(path)], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
