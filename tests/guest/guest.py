"""A small QEMU guest that runs this machine's own programs on Debian's kernel.

The guest boots the installed kernel (its uncompressed ELF, which saves the
emulator the decompression) with a tiny initramfs: a static busybox and the
modules for 9p over virtio and for the FTDI USB serial driver. Its init mounts
the host's root read-only over 9p, a writable 9p share for results, and runs
the command given on the kernel command line in a chroot of the host's root,
so the guest runs the host's morvel-cli, shell and tools unchanged. Then it
powers off.

The serial lines of the guest end on unix sockets on the host, where a
simulated radio (``morvel-cli simulate --socket``) serves them:
  - the 8250 UART: the guest's /dev/ttyS1 (ttyS0 is the console);
  - an FTDI USB adapter on an xHCI controller: the guest's /dev/ttyUSB0.

Everything waits on events (a line of output, a process ending) with a time
limit; nothing sleeps for a fixed time.
"""

from __future__ import annotations

import base64
import glob
import json
import lzma
import os
import queue
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass
from pathlib import Path

# The modules the guest loads, each with what it needs first.
GUEST_MODULES = ["virtio_pci", "9pnet_virtio", "9p", "xhci_pci", "usbserial", "ftdi_sio"]

# Where the guest finds the results share inside the chroot. Its writable
# folders are on a tmpfs at /run; the host's /tmp stays visible, read-only,
# since a clone there holds the program under test.
GUEST_OUT = "/run/out"

XZ_MAGIC = b"\xfd7zXZ\x00"
ELF_MAGIC = b"\x7fELF"


class GuestUnavailable(Exception):
    """The guest cannot run on this machine (no emulator, no kernel, ...)."""


def find_kernel() -> tuple[str, Path]:
    """The newest installed kernel that has its modules: (release, vmlinuz)."""
    found = []
    for image in glob.glob("/boot/vmlinuz-*"):
        release = image[len("/boot/vmlinuz-"):]
        if os.path.isdir(f"/lib/modules/{release}/kernel"):
            found.append((os.stat(image).st_mtime, release, Path(image)))
    if not found:
        raise GuestUnavailable("no kernel image in /boot with its modules in /lib/modules")
    found.sort()
    _, release, image = found[-1]
    if not os.access(image, os.R_OK):
        raise GuestUnavailable(f"{image} cannot be read")
    return release, image


def extract_vmlinux(vmlinuz: Path, target: Path) -> Path:
    """The kernel's uncompressed ELF (QEMU boots it through its PVH note).

    Falls back to the compressed image when its payload is not xz.
    """
    stamp = f"{vmlinuz} {vmlinuz.stat().st_size} {vmlinuz.stat().st_mtime_ns}\n"
    stamp_file = target.parent / (target.name + ".stamp")
    if target.exists() and stamp_file.exists() and stamp_file.read_text() == stamp:
        return target
    data = vmlinuz.read_bytes()
    at = data.find(XZ_MAGIC)
    while at >= 0:
        try:
            elf = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[at:])
        except lzma.LZMAError:
            elf = b""
        if elf.startswith(ELF_MAGIC):
            # Each file whole or not at all: another run may read the cache.
            partial = target.parent / f"{target.name}.{os.getpid()}.part"
            partial.write_bytes(elf)
            partial.rename(target)
            partial_stamp = target.parent / f"{stamp_file.name}.{os.getpid()}.part"
            partial_stamp.write_text(stamp)
            partial_stamp.rename(stamp_file)
            return target
        at = data.find(XZ_MAGIC, at + 1)
    return vmlinuz


def module_files(release: str) -> list[Path]:
    """The module files to load, in load order, each once."""
    modprobe = next((found for found in (shutil.which("modprobe"), "/usr/sbin/modprobe",
                                         "/sbin/modprobe") if found and os.path.exists(found)),
                    None)
    if modprobe is None:
        raise GuestUnavailable("modprobe is not installed (package kmod)")
    ordered: list[Path] = []
    for module in GUEST_MODULES:
        shown = subprocess.run(
            [modprobe, "-S", release, "--show-depends", module],
            capture_output=True, text=True, check=False)
        if shown.returncode != 0:
            raise GuestUnavailable(f"modprobe cannot resolve {module}: {shown.stderr.strip()}")
        for line in shown.stdout.splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[0] == "insmod":
                path = Path(parts[1])
                if path not in ordered:
                    ordered.append(path)
    return ordered


class _Cpio:
    """A newc cpio archive, as the kernel unpacks an initramfs."""

    def __init__(self) -> None:
        self.data = bytearray()
        self.inode = 1

    def _add(self, name: str, mode: int, body: bytes) -> None:
        encoded = name.encode() + b"\0"
        header = "070701" + "".join(f"{v:08X}" for v in (
            self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, 0, 0, len(encoded), 0))
        self.inode += 1
        self.data += header.encode() + encoded
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, name: str) -> None:
        self._add(name, stat.S_IFDIR | 0o755, b"")

    def file(self, name: str, body: bytes, mode: int = 0o644) -> None:
        self._add(name, stat.S_IFREG | mode, body)

    def finish(self) -> bytes:
        self._add("TRAILER!!!", 0, b"")
        return bytes(self.data)


# The guest's first process. Everything it needs is on the kernel command
# line: the command (base64) to run in the chroot of the host's root.
# The FTDI adapter's latency timer, present once the driver has bound it.
FTDI_LATENCY_TIMER = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"

INIT_SCRIPT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in $(cat /modules.order); do insmod "/lib/modules/$module" || echo "guest: insmod $module failed"; done
h=/host
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 hostroot $h || echo "guest: no host root"
mount -t proc proc $h/proc
mount -t sysfs sys $h/sys
mount -t devtmpfs dev $h/dev
mkdir -p $h/dev/pts
mount -t devpts devpts $h/dev/pts
mount -t tmpfs run $h/run
mkdir -p $h/run/home $h/run/tmp $h__OUT__
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results $h__OUT__ || echo "guest: no results share"
command=$(sed -n 's/.*morvelcmd=\([^ ]*\).*/\1/p' /proc/cmdline | base64 -d)
# The devices the machine was given (morvelwait=PATH,PATH): a USB adapter is
# found some time after its driver loads, so the command waits for it.
for path in $(sed -n 's/.*morvelwait=\([^ ]*\).*/\1/p' /proc/cmdline | tr ',' ' '); do
  i=0
  while [ ! -e "$path" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
  [ -e "$path" ] || echo "guest: $path did not appear"
done
echo "guest: ready"
chroot $h /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/run/home \
  TMPDIR=/run/tmp MORVEL_PORT_DIR=/run/ports /bin/sh -c "$command"
status=$?
echo "guest: command ended with $status"
echo $status > $h__OUT__/.done
sync
poweroff -f
""".replace("__OUT__", GUEST_OUT)


def is_static_elf(program: bytes) -> bool:
    """A 64-bit ELF program without a program interpreter (PT_INTERP)."""
    if not program.startswith(ELF_MAGIC) or program[4] != 2:
        return False
    order = "little" if program[5] == 1 else "big"
    offset = int.from_bytes(program[0x20:0x28], order)
    size = int.from_bytes(program[0x36:0x38], order)
    count = int.from_bytes(program[0x38:0x3A], order)
    for index in range(count):
        at = offset + index * size
        if int.from_bytes(program[at:at + 4], order) == 3:
            return False
    return True


def build_initramfs(release: str, target: Path) -> Path:
    busybox = shutil.which("busybox") or "/bin/busybox"
    if not os.path.exists(busybox):
        raise GuestUnavailable("busybox is not installed (package busybox-static)")
    program = Path(busybox).read_bytes()
    if not is_static_elf(program):
        raise GuestUnavailable(f"{busybox} is not linked statically (package busybox-static)")
    modules = module_files(release)
    archive = _Cpio()
    for folder in ("bin", "dev", "proc", "sys", "host", "lib", "lib/modules"):
        archive.directory(folder)
    archive.file("bin/busybox", program, 0o755)
    archive.file("init", INIT_SCRIPT.encode(), 0o755)
    order = []
    for module in modules:
        body = module.read_bytes()
        name = module.name
        if name.endswith(".xz"):
            body, name = lzma.decompress(body), name[:-3]
        elif name.endswith(".zst"):
            raise GuestUnavailable(f"{module}: zstd-compressed modules are not handled")
        archive.file(f"lib/modules/{name}", body)
        order.append(name)
    archive.file("modules.order", ("\n".join(order) + "\n").encode())
    partial = target.parent / (target.name + ".part")
    partial.write_bytes(archive.finish())
    partial.rename(target)
    return target


@dataclass
class GuestImages:
    release: str
    kernel: Path
    initramfs: Path


def kernel_cache() -> Path:
    """Where the uncompressed kernel is kept: the user's cache, so that a
    fresh clone finds the one an earlier run extracted."""
    base = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
    return Path(base) / "morvel" / "guest"


def prepare_images(work: Path) -> GuestImages:
    """The kernel and the initramfs for the guest: the kernel kept in the
    user's cache between runs while /boot's image is unchanged, the initramfs
    made in work."""
    if shutil.which("qemu-system-x86_64") is None:
        raise GuestUnavailable("qemu-system-x86_64 is not installed (package qemu-system-x86)")
    work.mkdir(parents=True, exist_ok=True)
    release, vmlinuz = find_kernel()
    cache = kernel_cache()
    cache.mkdir(parents=True, exist_ok=True)
    kernel = extract_vmlinux(vmlinuz, cache / f"vmlinux-{release}")
    initramfs = build_initramfs(release, work / f"initramfs-{release}.cpio")
    return GuestImages(release, kernel, initramfs)


def socket_path(name: str) -> Path:
    """A path for a unix socket in a fresh private folder of its own: a
    socket's path must stay short (at most 107 bytes), which a test folder's
    need not."""
    return Path(tempfile.mkdtemp(prefix="morvel-guest-")) / name


def remove_socket(path: Path) -> None:
    path.unlink(missing_ok=True)
    try:
        path.parent.rmdir()
    except OSError:
        pass


class Lines:
    """The lines a process prints, read on a thread of their own, each with
    the time it arrived; waited for with a time limit."""

    def __init__(self, stream, log: Path | None = None) -> None:
        self.lines: list[tuple[float, str]] = []
        self._changed = threading.Condition()
        self._closed = False
        self._log = open(log, "w", encoding="utf-8") if log else None
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream) -> None:
        for raw in iter(stream.readline, b""):
            text = raw.decode("utf-8", "replace").rstrip("\r\n")
            with self._changed:
                self.lines.append((time.monotonic(), text))
                self._changed.notify_all()
            if self._log:
                self._log.write(text + "\n")
                self._log.flush()
        with self._changed:
            self._closed = True
            self._changed.notify_all()

    def wait_for(self, pattern: str, timeout: float, start: int = 0):
        """The first line from index start on that matches pattern:
        (index, time, match); None when the time ran out or the output ended."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            index = start
            while True:
                while index < len(self.lines):
                    at, text = self.lines[index]
                    found = expression.search(text)
                    if found:
                        return index, at, found
                    index += 1
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    return None
                self._changed.wait(left)

    def text(self) -> str:
        with self._changed:
            return "\n".join(text for _, text in self.lines)

    def join(self, timeout: float) -> None:
        self._thread.join(timeout)
        if self._log:
            self._log.close()
            self._log = None


class Radio:
    """``morvel-cli simulate --socket``: the simulated radio on the host end of
    one of the guest's serial lines. It listens before the guest starts."""

    def __init__(self, cli: Path, folder: Path, name: str, *options: str) -> None:
        self.socket = socket_path(f"{name}.sock")
        self.report_file = folder / f"{name}.report"
        self.image_file = folder / f"{name}.image"
        for stale in (self.report_file, self.image_file):
            stale.unlink(missing_ok=True)
        self.process = subprocess.Popen(
            [str(cli), "simulate", "--socket", str(self.socket), "--report",
             str(self.report_file), "--image", str(self.image_file), *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.output = Lines(self.process.stdout, folder / f"{name}.log")
        if self.output.wait_for(r"^Simulated radio on ", 10) is None:
            self.stop()
            raise AssertionError(f"the simulated radio did not start:\n{self.output.text()}")

    def report(self) -> dict[str, str]:
        values = {}
        for line in self.report_file.read_text().splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return values

    def image(self) -> bytes:
        return self.image_file.read_bytes() if self.image_file.exists() else b""

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.join(5)
        remove_socket(self.socket)


class Qmp:
    """QEMU's machine protocol. The test listens on a unix socket before QEMU
    starts, and QEMU connects to it as it starts."""

    def __init__(self) -> None:
        self.path = socket_path("qmp.sock")
        path = self.path
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(str(path))
        self._listener.listen(1)
        self._socket: socket.socket | None = None
        self._reader = None

    def accept(self, timeout: float) -> None:
        self._listener.settimeout(timeout)
        self._socket, _ = self._listener.accept()
        self._socket.settimeout(timeout)
        self._reader = self._socket.makefile("rb")
        self._receive()  # the greeting
        self.execute("qmp_capabilities")

    def _receive(self) -> dict:
        while True:
            line = self._reader.readline()
            if not line:
                raise ConnectionError("QEMU closed its machine protocol socket")
            message = json.loads(line)
            if "event" not in message:
                return message

    def execute(self, command: str, **arguments) -> dict:
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        self._socket.sendall(json.dumps(request).encode() + b"\n")
        answer = self._receive()
        if "error" in answer:
            raise RuntimeError(f"{command}: {answer['error']}")
        return answer.get("return", {})

    def close(self) -> None:
        if self._reader:
            self._reader.close()
            self._reader = None
        if self._socket:
            self._socket.close()
            self._socket = None
        self._listener.close()
        remove_socket(self.path)


@dataclass
class Boot:
    """One run of the guest."""

    process: subprocess.Popen
    console: Lines
    out: Path
    qmp: Qmp | None
    started: float
    ended: float | None = None

    def wait(self, timeout: float) -> int:
        """Waits for the guest to power off; its command's status. Kills the
        guest and fails when the time runs out."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            self.console.join(5)
            raise AssertionError(
                f"the guest did not power off within {timeout} s; console:\n"
                f"{self.console.text()}")
        self.ended = time.monotonic()
        self.console.join(5)
        if self.qmp:
            self.qmp.close()
        done = self.out / ".done"
        if not done.exists():
            raise AssertionError(
                f"the guest's command did not end (QEMU status {self.process.returncode}); "
                f"console:\n{self.console.text()}")
        return int(done.read_text().strip() or "-1")

    def kill(self) -> None:
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.console.join(5)
        if self.qmp:
            self.qmp.close()


class Guest:
    """Boots the guest with the lines and the command a test asks for."""

    def __init__(self, images: GuestImages, work: Path) -> None:
        self.images = images
        self.work = work

    def boot(self, name: str, command: str, *, uart: Radio | None = None,
             ftdi: Radio | None = None, qmp: bool = False) -> Boot:
        folder = self.work / name
        shutil.rmtree(folder, ignore_errors=True)
        out = folder / "out"
        out.mkdir(parents=True)
        machine = Qmp() if qmp else None
        command_line = " ".join([
            "console=ttyS0", "quiet", "loglevel=4", "panic=-1", "8250.nr_uarts=4",
            # An emulated CPU pays dearly for the side-channel mitigations
            # (page-table isolation flushes at every system call) and for
            # watching the clock; a throwaway guest needs neither.
            "mitigations=off", "tsc=reliable",
            # On a busy host the emulated timer can seem not to tick to the
            # kernel's boot check, which then panics ("IO-APIC + timer doesn't
            # work"); virtual machines skip that check.
            "no_timer_check",
            "morvelcmd=" + base64.b64encode(command.encode()).decode()]
            + (["morvelwait=/dev/ttyUSB0," + FTDI_LATENCY_TIMER] if ftdi is not None else []))
        arguments = [
            "qemu-system-x86_64", "-accel", "tcg", "-machine", "pc", "-m", "512",
            "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
            "-kernel", str(self.images.kernel), "-initrd", str(self.images.initramfs),
            "-append", command_line,
            "-fsdev", "local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap",
            "-device", "virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot",
            "-fsdev", f"local,id=results,path={out},security_model=none",
            "-device", "virtio-9p-pci,fsdev=results,mount_tag=results",
            "-serial", "stdio",
        ]
        if uart is not None:
            arguments += ["-chardev", f"socket,id=uart,path={uart.socket}",
                          "-serial", "chardev:uart"]
        if ftdi is not None:
            arguments += ["-device", "qemu-xhci,id=xhci",
                          "-chardev", f"socket,id=radio,path={ftdi.socket}",
                          "-device", "usb-serial,id=ftdi,bus=xhci.0,chardev=radio"]
        if machine is not None:
            arguments += ["-qmp", f"unix:{machine.path}"]
        process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        console = Lines(process.stdout, folder / "console.log")
        boot = Boot(process, console, out, machine, time.monotonic())
        if machine is not None:
            try:
                machine.accept(30)
            except OSError:
                boot.kill()
                raise
        return boot


def main(arguments: list[str]) -> int:
    """guest.py WORK: makes the guest's images in WORK; status 3 with the
    reason when the guest cannot run on this machine."""
    if len(arguments) != 1:
        print("usage: guest.py WORK-FOLDER", file=sys.stderr)
        return 2
    started = time.monotonic()
    try:
        images = prepare_images(Path(arguments[0]))
    except GuestUnavailable as reason:
        print(reason)
        return 3
    print(f"guest: kernel {images.release} ({images.kernel.name}), initramfs "
          f"{images.initramfs.stat().st_size // 1024} KiB, made in "
          f"{time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
