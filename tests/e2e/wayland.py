"""A headless Wayland session for the end-to-end tests: sway on its headless
backend (which has a seat, and so a clipboard), and a pointer of our own
through the compositor's virtual-pointer protocol, spoken on the socket
directly.

sway refuses to run as root; under root it runs as the unprivileged user
"nobody", and the suite, wl-copy and wl-paste reach its socket by path.
"""

import os
import socket
import struct
import subprocess
import time

SWAY_CONFIG = """\
xwayland disable
default_border none
default_floating_border none
output * resolution {width}x{height}
"""


def start_sway(screen, procs, runtime):
    """Starts sway on a headless output of `screen` ("WxH") with `runtime`, a
    new folder, as its home and runtime folder; sets WAYLAND_DISPLAY to its
    socket's path and returns that path and the path of sway's log."""
    width, height = screen.split("x")
    config = os.path.join(runtime, "config")
    with open(config, "w") as f:
        f.write(SWAY_CONFIG.format(width=width, height=height))
    os.chmod(config, 0o644)
    env = {
        "PATH": os.environ["PATH"], "HOME": runtime, "XDG_RUNTIME_DIR": runtime,
        "WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": "1",
        "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
    }
    command = ["sway", "--config", config]
    if os.getuid() == 0:
        import pwd
        nobody = pwd.getpwnam("nobody")
        os.chown(runtime, nobody.pw_uid, nobody.pw_gid)
        command = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                   "--clear-groups"] + command
    os.chmod(runtime, 0o700)
    # This run's own log, opened before sway drops to "nobody".
    log_path = os.path.join(runtime, "sway.log")
    with open(log_path, "wb") as log:
        sway = subprocess.Popen(command, env=env, cwd="/", stdout=log, stderr=log)
    procs.append(sway)
    deadline = time.time() + 20
    while True:
        sockets = [n for n in os.listdir(runtime) if n.startswith("wayland-") and
                   not n.endswith(".lock")]
        if sockets:
            path = os.path.join(runtime, sockets[0])
            if _answers(path):
                break
        if time.time() > deadline or sway.poll() is not None:
            with open(log_path, "rb") as log:
                said = log.read()[-2000:].decode(errors="replace")
            raise RuntimeError("sway did not start; it said:\n" + said)
        time.sleep(0.05)
    os.environ["WAYLAND_DISPLAY"] = path
    return path, log_path


def _answers(path):
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(path)
        return True
    except OSError:
        return False


class VirtualPointer:
    """A pointer device of the tests' own: absolute moves and left clicks."""

    MANAGER = "zwlr_virtual_pointer_manager_v1"
    BTN_LEFT = 0x110

    def __init__(self, socket_path, width, height):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(socket_path)
        self.width, self.height = width, height
        self.last_id = 1  # the display is object 1
        self.received = b""
        registry = self._new_id()
        self._send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        name, _ = self._roundtrip(registry)[self.MANAGER]
        manager = self._new_id()
        self._send(registry, 0, struct.pack("<I", name) + self._string(self.MANAGER) +
                   struct.pack("<II", 1, manager))  # wl_registry.bind, version 1
        self.pointer = self._new_id()
        # create_virtual_pointer on the compositor's own seat (null).
        self._send(manager, 0, struct.pack("<II", 0, self.pointer))
        self._roundtrip(registry)

    def _new_id(self):
        self.last_id += 1
        return self.last_id

    @staticmethod
    def _string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def _send(self, target, opcode, args=b""):
        self.sock.sendall(struct.pack("<II", target, ((8 + len(args)) << 16) | opcode) + args)

    def _read(self, size):
        while len(self.received) < size:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("the compositor closed the connection")
            self.received += chunk
        data, self.received = self.received[:size], self.received[size:]
        return data

    def _roundtrip(self, registry):
        """Sends wl_display.sync and reads events until it is done; returns
        the globals the registry announced meanwhile."""
        callback = self._new_id()
        self._send(1, 0, struct.pack("<I", callback))
        announced = {}
        while True:
            target, word = struct.unpack("<II", self._read(8))
            body = self._read((word >> 16) - 8)
            opcode = word & 0xFFFF
            if target == 1 and opcode == 0:  # wl_display.error
                _, code, length = struct.unpack("<III", body[:12])
                raise RuntimeError("Wayland error %d: %s" % (code, body[12:11 + length].decode()))
            if target == registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack("<II", body[:8])
                interface = body[8:7 + length].decode()
                (version,) = struct.unpack("<I", body[8 + length + (-length % 4):][:4])
                announced[interface] = (name, version)
            if target == callback and opcode == 0:  # wl_callback.done
                return announced

    def _now(self):
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x, y):
        self._send(self.pointer, 1, struct.pack("<IIIII", self._now(), int(x), int(y),
                                                self.width, self.height))  # motion_absolute
        self._send(self.pointer, 4)  # frame

    def button(self, pressed):
        self._send(self.pointer, 2, struct.pack("<III", self._now(), self.BTN_LEFT,
                                                1 if pressed else 0))
        self._send(self.pointer, 4)

    def click(self, x, y):
        self.move(x, y)
        # The client sees the pointer enter before the press.
        self._roundtrip(0)
        self.button(True)
        self.button(False)
        self._roundtrip(0)


def clipboard_text():
    """What another program (wl-paste) reads from the clipboard; b"" when
    it holds nothing."""
    run = subprocess.run(["wl-paste", "--no-newline"], capture_output=True, timeout=10)
    if run.returncode == 0:
        return run.stdout
    if run.stderr.strip() in (b"No selection", b"Nothing is copied"):
        return b""
    raise RuntimeError("wl-paste: " + run.stderr.decode(errors="replace"))


def copy_to_clipboard(data):
    """Puts text on the clipboard as another program (wl-copy) does."""
    subprocess.run(["wl-copy"], input=data, check=True, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def screenshot():
    """The whole output as an RGB image (grim)."""
    import io
    from PIL import Image
    png = subprocess.run(["grim", "-"], capture_output=True, check=True, timeout=30).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")
