#!/usr/bin/env python3
"""Runs the suite's benchmarks under a private Xvfb and prints each figure
beside a peer's measured in the same run.

    bench/run_benchmarks.py BUILD_DIR
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
TAVRIN = os.path.join(BUILD, "src", "tavrin")


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24"],
                            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = os.read(read_fd, 16).decode().strip()
    os.close(read_fd)
    os.environ["DISPLAY"] = ":" + number
    return xvfb


def window_shown(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True)
    return out.returncode == 0 and out.stdout.strip() != ""


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def start_once(command):
    """Seconds from process start to a visible window, and the peak memory."""
    home = tempfile.mkdtemp(prefix="bench-home-")
    env = dict(os.environ, HOME=home)
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    while not window_shown(proc.pid):
        if time.perf_counter() - start > 30:
            proc.kill()
            raise RuntimeError("no window from %s" % command[0])
        time.sleep(0.005)
    shown = time.perf_counter() - start
    time.sleep(1.0)  # let it settle before reading its peak
    peak = peak_kib(proc.pid)
    proc.kill()
    proc.wait()
    return shown, peak


def startup(commands, runs=15):
    """Medians per command; the commands take turns, so that the machine's
    load falls on each alike."""
    samples = {tuple(c): ([], []) for c in commands}
    for _ in range(runs):
        for command in commands:
            shown, peak = start_once(command)
            samples[tuple(command)][0].append(shown)
            samples[tuple(command)][1].append(peak)
    return [(statistics.median(samples[tuple(c)][0]), statistics.median(samples[tuple(c)][1]))
            for c in commands]


def timed(command, runs=3, **kwargs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, **kwargs)
        samples.append(time.perf_counter() - start)
    return statistics.median(samples)


def figures(output):
    values = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return values


def main():
    xvfb = start_display()
    try:
        print("== start-up (median of 15, taking turns, to a visible window) ==")
        (ours_t, ours_m), (peer_t, peer_m) = startup([[TAVRIN], ["mtpaint"]])
        print("tavrin   %6.0f ms   peak %7.1f MiB" % (ours_t * 1000, ours_m / 1024))
        print("mtpaint  %6.0f ms   peak %7.1f MiB" % (peer_t * 1000, peer_m / 1024))

        print("== drawing and bitmap files ==")
        work = tempfile.mkdtemp(prefix="bench-bmp-")
        big = os.path.join(work, "big.bmp")
        subprocess.run(["/usr/bin/convert", "-size", "8000x6000", "plasma:fractal", "-depth", "8",
                        "-type", "TrueColor", "BMP3:" + big], check=True)
        out = subprocess.run([os.path.join(BUILD, "bench", "bench_paint"), big],
                             capture_output=True, text=True, check=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
        print(out.strip())
        ours = figures(out)
        peer = timed(["/usr/bin/convert", big, "BMP3:" + os.path.join(work, "peer.bmp")])
        print("imagemagick_convert_ms %.0f" % (peer * 1000))
        print("open+save vs convert: %.2f x" % (ours["bmp_open_save_ms"] / (peer * 1000)))

        print("== rich text: TextRTF and SaveFile beside toHtml ==")
        print(subprocess.run([os.path.join(BUILD, "bench", "bench_rtf")], capture_output=True,
                             text=True, check=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.strip())

        print("== clipboard viewer creation ==")
        for size in (1_000_000, 10_000_000):
            line = b"0123456789 the quick brown fox jumps over the lazy dog 0123456789\r\n"
            text = (line * (size // len(line) + 1))[:size]
            subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text, check=True)
            runs = []
            for _ in range(3):
                out = subprocess.run([os.path.join(BUILD, "bench", "bench_clip")],
                                     capture_output=True, text=True, check=True,
                                     env=dict(os.environ, QT_QPA_PLATFORM="xcb")).stdout
                runs.append(figures(out)["clip_create_ms"])
            peer = timed(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.DEVNULL)
            print("%2d MB  clip %8.1f ms   xclip -o %8.1f ms" %
                  (size // 1_000_000, statistics.median(runs), peer * 1000))
    finally:
        xvfb.terminate()


if __name__ == "__main__":
    main()
