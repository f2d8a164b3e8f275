#!/usr/bin/env python3
"""Runs the suite's benchmarks under a private Xvfb and prints each figure
beside a peer's measured in the same run.

    bench/run_benchmarks.py BUILD_DIR [startup|load|many|picture-save|clip|zoom|typing]
    bench/run_benchmarks.py BUILD_DIR startup [OTHER_TAVRIN...]
    bench/run_benchmarks.py BUILD_DIR kept [OTHER_TAVRIN]
    bench/run_benchmarks.py BUILD_DIR paste [OTHER_BUILD_DIR]

With "startup", only the start-up figures are measured (time and memory in
the same starts; on the bare server, with a session bus, and with a bus and a
window manager), beside other builds' binaries when given; with "load", only
the opens on a worker beside the same opens on the interface thread; with
"many", only the opens and saves of many bare paragraphs; with
"picture-save", only the picture editor's saves on a worker beside the save
on the interface thread; with "clip", only the clipboard viewer's creation;
with "zoom", only the repaints of the largest canvas moved and zoomed,
beside today's repaint of it; with "kept", only the start-up with leftovers
of ended suites in the kept-work folder, beside another build's binary when
one is given; with "paste", only a plain-text paste of 1 and 10 MB into the
text editor (and of 10 MB at the top of as much text) beside
QPlainTextEdit::paste of the same text (and Qt's rich text box,
QTextEdit::paste, for reference), and beside another build's paste when one
is given; with "typing", only typing in large documents (200,000 one-line
paragraphs, LibreOffice's RTF of realistic documents of 100 KB and 10 MB,
and a million bare paragraphs still being laid out) beside a plain
QTextEdit holding the same document.
"""

import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
TAVRIN = os.path.join(BUILD, "src", "tavrin")
STARTWATCH = os.path.join(BUILD, "bench", "startwatch")


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24"],
                            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = os.read(read_fd, 16).decode().strip()
    os.close(read_fd)
    os.environ["DISPLAY"] = ":" + number
    # A display number whose socket an earlier server is still removing can
    # refuse the first connections; wait until this one answers.
    deadline = time.monotonic() + 5
    while subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode != 0:
        if time.monotonic() > deadline:
            raise RuntimeError("Xvfb on :%s does not answer" % number)
        time.sleep(0.05)
    return xvfb


def start_once(command):
    """What startwatch reports of one start: milliseconds until the window
    is mapped, the peak memory and what the memory held a second later,
    in KiB."""
    with tempfile.TemporaryDirectory(prefix="bench-home-") as home:
        run = subprocess.run([STARTWATCH] + command, env=dict(os.environ, HOME=home),
                             capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("startwatch %s: %s" % (command[0], run.stderr.strip()))
    return figures(run.stdout)


def startup(commands, runs=31):
    """Per command, the figures of each start. The commands take turns, so
    that the machine's load falls on each alike."""
    starts = {tuple(c): [] for c in commands}
    for _ in range(runs):
        for command in commands:
            starts[tuple(command)].append(start_once(command))
    return [starts[tuple(c)] for c in commands]


def start_session_bus():
    """A private D-Bus session bus, as a desktop session provides one."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return bus, bus.stdout.readline().strip()


def print_startup(title, commands, env_extra=None):
    """Start-up time and memory of each command, measured in the same starts;
    each peak also as a multiple of the last command's (the Qt floor) and of
    the one before it (the peer)."""
    saved = dict(os.environ)
    os.environ.update(env_extra or {})
    try:
        print("== start-up to a mapped window, %s (median of 31, taking turns) ==" % title)
        results = startup(commands)
        peaks = [statistics.median(s["peak_kib"] for s in starts) for starts in results]
        for command, starts, peak in zip(commands, results, peaks):
            def spread(key, scale=1.0):
                q1, median, q3 = statistics.quantiles([s[key] * scale for s in starts], n=4)
                return "%5.1f (%.1f-%.1f)" % (median, q1, q3)
            print("%-9s %s ms   peak %s MiB = %.2f x floor, %.2f x peer   "
                  "(own %.1f, files %.1f, shared with X %.1f MiB)" % (
                      os.path.basename(command[0]), spread("shown_ms"),
                      spread("peak_kib", 1 / 1024), peak / peaks[-1], peak / peaks[-2],
                      *(statistics.median(s[key] for s in starts) / 1024
                        for key in ("anonymous_kib", "files_kib", "shared_kib"))))
    finally:
        os.environ.clear()
        os.environ.update(saved)


def start_window_manager():
    """openbox with the end-to-end tests' settings, once it has the screen:
    it maximises every program's window, the Qt floor's as the suite's."""
    with tempfile.TemporaryDirectory(prefix="bench-wm-") as scratch:
        ready = os.path.join(scratch, "ready")
        config = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests",
                              "e2e", "openbox-rc.xml")
        wm = subprocess.Popen(["openbox", "--config-file", config, "--startup", "touch " + ready],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(ready):
            if time.monotonic() > deadline or wm.poll() is not None:
                raise RuntimeError("the window manager did not start")
            time.sleep(0.05)
    return wm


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


def write_bitmap(path, width, height):
    """A 24-bit bottom-up bitmap with a repeating pattern, written quickly."""
    stride = (width * 3 + 3) // 4 * 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835,
                       0, 0)
    rows = [bytes((x * 7 + y * 3) & 255 for x in range(stride)) for y in range(16)]
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + stride * height, 0, 0, 54) + info)
        for y in range(height):
            f.write(rows[y % 16])


def measured(command, env):
    """Runs a command; its output, wall seconds (None when it failed) and
    peak resident kilobytes."""
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env, text=True)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - start
    return out, seconds if proc.returncode == 0 else None, usage.ru_maxrss


def write_load_files(work):
    """A 16384 x 16384 PNG of 1 MB, a 4000 x 3000 progressive JPEG named
    .bmp (the picture editor decides from the content) and a 10 MB RTF."""
    from PIL import Image
    png = os.path.join(work, "huge.png")
    Image.new("RGB", (16384, 16384), (255, 255, 255)).save(png)
    jpeg = os.path.join(work, "photo.bmp")
    photo = Image.effect_mandelbrot((4000, 3000), (-2.0, -1.1, 0.9, 1.1), 200).convert("RGB")
    photo.save(jpeg, "JPEG", progressive=True, quality=92)
    rtf = os.path.join(work, "big.rtf")
    line = b"The quick brown fox jumps over the lazy dog; {\\b bold} and {\\i italic}.\\par\n"
    with open(rtf, "wb") as f:
        f.write(b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ")
        f.write(line * (10_000_000 // len(line)) + b"}")
    return [("picture", png, "16384 x 16384 PNG"), ("picture", jpeg, "progressive JPEG"),
            ("text", rtf, "10 MB RTF")]


def print_loads(runs=3):
    """Each open on a worker beside the same open on the interface thread,
    each in a process of its own, taking turns."""
    work = tempfile.mkdtemp(prefix="bench-load-")
    for kind, path, title in write_load_files(work):
        rows = {"synchronous": [], "background": []}
        for _ in range(runs):
            for how in rows:
                out = subprocess.run([os.path.join(BUILD, "bench", "bench_load"), kind, path, how],
                                     capture_output=True, text=True, check=True,
                                     env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
                values = figures(out)
                rows[how].append((values["%s_%s_total_ms" % (kind, how)],
                                  values["%s_%s_longest_stall_ms" % (kind, how)],
                                  values["%s_%s_longest_stall_after_ms" % (kind, how)]))
        for how, values in rows.items():
            print("%-18s %-11s total %s ms, longest stall %s ms, in the second after %s ms" % (
                title, how, ", ".join("%.0f" % v[0] for v in values),
                ", ".join("%.0f" % v[1] for v in values), ", ".join("%.0f" % v[2] for v in values)))
        os.remove(path)


def print_picture_saves(sizes=("8000x6000", "16384x16384"), runs=3):
    """The picture editor's Save (encoded and written on a worker) beside
    SavePicture on the interface thread, as the editor saved before; each
    in a process of its own, taking turns."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for size in sizes:
        rows = {"synchronous": [], "background": []}
        for _ in range(runs):
            for how in rows:
                out = subprocess.run([os.path.join(BUILD, "bench", "bench_load"), "picture-save",
                                      size, how], capture_output=True, text=True, check=True,
                                     env=env).stdout
                values = figures(out)
                key = "picture_save_%s_" % how
                rows[how].append((values[key + "total_ms"], values[key + "longest_stall_ms"],
                                  values[key + "longest_stall_after_ms"]))
        for how, values in rows.items():
            print("%-11s %-11s total %s ms, longest stall %s ms, in the second after %s ms" % (
                size, how, ", ".join("%.0f" % v[0] for v in values),
                ", ".join("%.0f" % v[1] for v in values), ", ".join("%.0f" % v[2] for v in values)))


def print_many(sizes=(300_000, 600_000, 2_000_000), patience=120):
    """Files of bare paragraphs: opened by the text editor beside Qt's own
    text edit taking the same document, then saved the old way (on the
    interface thread) beside the new. Each in a process of its own; one
    that has not finished after `patience` seconds is said to hang."""
    work = tempfile.mkdtemp(prefix="bench-many-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for size in sizes:
        path = os.path.join(work, "bare.rtf")
        with open(path, "wb") as f:
            f.write(b"{\\rtf1\\ansi " + b"\\par\n" * size + b"}")
        for kind, how in (("text", "peer"), ("text", "background"), ("save", "synchronous"),
                          ("save", "background")):
            try:
                out = subprocess.run([os.path.join(BUILD, "bench", "bench_load"), kind, path, how],
                                     capture_output=True, text=True, check=True, env=env,
                                     timeout=patience).stdout
            except subprocess.TimeoutExpired:
                print("%9d paragraphs %-4s %-11s did not finish in %d s" % (size, kind, how, patience))
                continue
            values = figures(out)
            key = "%s_%s_" % (kind, how)
            print("%9d paragraphs %-4s %-11s total %.0f ms, longest stall %.0f ms, after %.0f ms%s" % (
                size, kind, how, values[key + "total_ms"], values[key + "longest_stall_ms"],
                values[key + "longest_stall_after_ms"],
                ", laid out at %.0f ms" % values[key + "laid_out_ms"] if key + "laid_out_ms" in values else ""))
        os.remove(path)


def print_clip(runs=3):
    """Creating the clipboard viewer over 1 and 10 MB of text beside
    `xclip -o` of the same text, and the reference of one setPlainText."""
    for size in (1_000_000, 10_000_000):
        line = b"0123456789 the quick brown fox jumps over the lazy dog 0123456789\r\n"
        text = (line * (size // len(line) + 1))[:size]
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text, check=True)
        shown = len(text.replace(b"\r\n", b"\n"))  # the box's line breaks
        values = []
        for _ in range(runs):
            out = subprocess.run([os.path.join(BUILD, "bench", "bench_clip"), str(shown)],
                                 capture_output=True, text=True, check=True,
                                 env=dict(os.environ, QT_QPA_PLATFORM="xcb")).stdout
            values.append(figures(out))
        peer = timed(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.DEVNULL)
        print("%2d MB  clip answers after %s ms, whole after %s ms (longest stall %s ms; "
              "one setPlainText %s ms)   xclip -o %.1f ms" % (
            size // 1_000_000, ", ".join("%.0f" % v["clip_answered_ms"] for v in values),
            ", ".join("%.0f" % v["clip_create_ms"] for v in values),
            ", ".join("%.0f" % v["clip_longest_stall_ms"] for v in values),
            ", ".join("%.0f" % v["set_plain_text_ms"] for v in values), peer * 1000))


def print_zoom():
    """The largest canvas moved and zoomed, at desktop scales 1, 1.5 and 2."""
    for scale in ("1", "1.5", "2"):
        print(subprocess.run([os.path.join(BUILD, "bench", "bench_zoom")], capture_output=True,
                             text=True, check=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen",
                                      QT_SCALE_FACTOR=scale)).stdout.strip())


def print_typing(runs=2):
    """Each kind of document in a process of its own, twice, the machine's
    load before each: the figures are the median, 90th percentile and
    largest of 41 keys, each to the end of its repaint, as they passed and
    (in brackets) in the interface thread's processor time."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for run in range(1, runs + 1):
        for kind in ("lines", "realistic", "background"):
            with open("/proc/loadavg") as f:
                load = " ".join(f.read().split()[:3])
            print("== typing, %s, run %d (load average %s) ==" % (kind, run, load))
            print(subprocess.run([os.path.join(BUILD, "bench", "bench_typing"), kind],
                                 capture_output=True, text=True, check=True,
                                 env=env).stdout.strip())


def print_paste(other=None, runs=3):
    """Each paste a process of its own (offscreen), the programs taking
    turns: the suite's paste (and another build's), QPlainTextEdit::paste
    (the peer) and QTextEdit::paste (a reference), into an empty box, and
    at the top of a box that already holds the same text. Per run: until
    the text is in, until the editor is given back, the interface thread's
    processor time, the longest stall, and the memory the paste added, with
    the peak."""
    builds = [("ours", BUILD)] + ([("other", os.path.abspath(other))] if other else [])
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    print("== plain-text paste into the text editor (offscreen, %d runs, taking turns) ==" % runs)
    for megabytes, where in ((1, ""), (10, ""), (10, "-above")):
        programs = [(name, build, "ours" + where) for name, build in builds]
        programs += [("peer", BUILD, "peer" + where)]
        if not where:
            programs += [("qtextedit", BUILD, "qtextedit")]
        samples = {name: [] for name, _, _ in programs}
        for _ in range(runs):
            for name, build, who in programs:
                out = subprocess.run([os.path.join(build, "bench", "bench_paste"), who,
                                      str(megabytes)], capture_output=True, text=True,
                                     check=True, env=env).stdout
                samples[name].append(figures(out))
        for name, values in samples.items():
            def each(key, scale=1.0):
                return ", ".join("%.0f" % (v[key] * scale) for v in values)
            print("%2d MB%s %-9s in %s ms; given back %s ms; processor %s ms; longest stall %s ms; "
                  "memory added %s MiB (peak %s MiB)" % (
                      megabytes, " above as much" if where else "", name, each("in_ms"),
                      each("paste_ms"), each("paste_cpu_ms"), each("longest_stall_ms"),
                      ", ".join("%.0f" % ((v["resident_kib"] - v["resident_before_kib"]) / 1024)
                                for v in values),
                      each("peak_kib", 1 / 1024)))


def make_leftovers(state, count):
    """`count` folders of ended suites, each holding a kept text and its name."""
    root = os.path.join(state, "tavrin", "recovery")
    os.makedirs(root, mode=0o700)
    for i in range(count):
        folder = os.path.join(root, "%d-1-1" % (100000 + i))
        os.mkdir(folder, 0o700)
        open(os.path.join(folder, "lock"), "w").close()
        with open(os.path.join(folder, "text-1.rtf"), "w") as f:
            f.write("{\\rtf1\\ansi kept text %d\\par}" % i)
        with open(os.path.join(folder, "text-1.rtf.name"), "w") as f:
            f.write("/home/someone/letter-%d.rtf" % i)


def print_kept(other=None, runs=11):
    """Start-up with no leftovers and with 10,000 folders of ended suites,
    each holding a kept copy: until the window is mapped, and until it first
    answers (a window manager's ping, answered by the event loop). Each
    start on a fresh copy of the folder, the binaries taking turns."""
    binaries = [("tavrin", TAVRIN)] + ([("other", other)] if other else [])
    print("== start-up with leftovers of ended suites (median of %d, taking turns) ==" % runs)
    for leftovers in (0, 10_000):
        samples = {name: [] for name, _ in binaries}
        for _ in range(runs):
            for name, binary in binaries:
                with tempfile.TemporaryDirectory(prefix="bench-kept-") as scratch:
                    make_leftovers(os.path.join(scratch, "state"), leftovers)
                    run = subprocess.run([STARTWATCH, "--settle-ms", "2000", binary],
                                         env=dict(os.environ, HOME=scratch,
                                                  XDG_STATE_HOME=os.path.join(scratch, "state")),
                                         capture_output=True, text=True)
                if run.returncode != 0:
                    raise RuntimeError("startwatch %s: %s" % (binary, run.stderr.strip()))
                samples[name].append(figures(run.stdout))
        for name, values in samples.items():
            def spread(key):
                q1, median, q3 = statistics.quantiles([v[key] for v in values], n=4)
                return "%7.1f ms (%.1f-%.1f)" % (median, q1, q3)
            print("%-6s %6d leftover folders: shown %s, answers %s   peak %6.1f MiB   "
                  "%5d files open" % (name, leftovers, spread("shown_ms"), spread("answered_ms"),
                                      statistics.median(v["peak_kib"] for v in values) / 1024,
                                      statistics.median(v["handles"] for v in values)))


def main():
    if sys.argv[2:3] == ["kept"]:
        xvfb = start_display()
        try:
            print_kept(sys.argv[3] if len(sys.argv) > 3 else None)
        finally:
            xvfb.terminate()
        return
    if sys.argv[2:3] == ["paste"]:
        print_paste(sys.argv[3] if len(sys.argv) > 3 else None)
        return
    if sys.argv[2:] == ["zoom"]:
        print_zoom()
        return
    if sys.argv[2:] == ["typing"]:
        print_typing()
        return
    if sys.argv[2:] == ["many"]:
        print_many()
        return
    if sys.argv[2:] == ["load"]:
        print_loads()
        return
    if sys.argv[2:] == ["picture-save"]:
        print_picture_saves()
        return
    xvfb = start_display()
    try:
        if sys.argv[2:] == ["clip"]:
            print_clip()
            return
        # Another build's binary, when given, takes its turn first; the peer
        # and the Qt floor stay last.
        others = [[path] for path in sys.argv[3:]] if sys.argv[2:3] == ["startup"] else []
        programs = [[TAVRIN]] + others + [["mtpaint"], [os.path.join(BUILD, "bench", "qt_floor")]]
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
        print_startup("bare X server", programs)
        bus, address = start_session_bus()
        try:
            print_startup("with a session bus", programs, {"DBUS_SESSION_BUS_ADDRESS": address})
            wm = start_window_manager()
            try:
                print_startup("with a session bus and a window manager", programs,
                              {"DBUS_SESSION_BUS_ADDRESS": address})
            finally:
                wm.terminate()
        finally:
            bus.terminate()
        if sys.argv[2:3] == ["startup"]:
            return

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

        print("== bitmap open, a stroke and save: time and peak memory beside convert ==")
        for width, height in ((8000, 6000), (16384, 16384)):
            source = os.path.join(work, "plain-%dx%d.bmp" % (width, height))
            write_bitmap(source, width, height)
            out, _, ours_kb = measured([os.path.join(BUILD, "bench", "bench_bitmap"), source,
                                        os.path.join(work, "ours.bmp")],
                                       dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            ours = figures(out)
            _, peer_s, peer_kb = measured(["/usr/bin/convert", source,
                                           "BMP3:" + os.path.join(work, "theirs.bmp")], os.environ)
            print("%5dx%-5d ours %6.0f ms %6.0f MB   convert %s" % (
                width, height, ours["bitmap_open_save_ms"], ours_kb / 1024,
                "%6.0f ms %6.0f MB" % (peer_s * 1000, peer_kb / 1024) if peer_s is not None
                else "refuses the size (Debian's ImageMagick policy)"))
            os.remove(source)

        print("== rich text: toRtf and its save beside toHtml ==")
        print(subprocess.run([os.path.join(BUILD, "bench", "bench_rtf")], capture_output=True,
                             text=True, check=True,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.strip())

        print("== opening on a worker beside opening on the interface thread ==")
        print_loads()

        print("== picture saves on a worker beside the save on the interface thread ==")
        print_picture_saves()

        print("== clipboard viewer creation ==")
        print_clip()

        print("== the largest canvas moved and zoomed ==")
        print_zoom()
    finally:
        xvfb.terminate()


if __name__ == "__main__":
    main()
