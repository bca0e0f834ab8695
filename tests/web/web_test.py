#!/usr/bin/python3
"""Pixmoor's web page in a real browser: Debian's chromium, headless, driven
by Selenium through chromium-driver, on the page served by web/serve.py.
Files go in through the page's own file chooser (#open) and the picture is
read back from #picture; what it shows is judged against pixmoor-convert's
output for the same files, pixel for pixel and, for the animations, frame by
frame against the converter's GIF.

    web_test.py --site build/web/site --convert build/native/pixmoor-convert
                --corpus ../shared/corpus [--source .] [test names...]
    web_test.py --site ... --screenshot docs/web.png PICTURE
"""
import argparse
import atexit
import base64
import concurrent.futures
import io
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ARGS = None
SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# The sampler runs in the page's animation frames, right after the page's own
# frame callback has moved the clock and drawn: each sample is the canvas as
# shown at that frame's time. It returns [time, digest] pairs, the digest an
# FNV-1a over the red, green and blue bytes of every pixel (the same as
# rgb_digest below).
SAMPLER = """
const [durationMs, done] = [arguments[0], arguments[arguments.length - 1]];
const canvas = document.getElementById("picture");
const context = canvas.getContext("2d", {willReadFrequently: true});
const samples = [];
let first = -1;
function sample(now) {
    if (first < 0) first = now;
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let h = 0x811c9dc5;
    for (let i = 0; i < data.length; i += 4) {
        h = Math.imul(h ^ data[i], 16777619);
        h = Math.imul(h ^ data[i + 1], 16777619);
        h = Math.imul(h ^ data[i + 2], 16777619);
    }
    samples.push([now, h >>> 0]);
    if (now - first < durationMs) requestAnimationFrame(sample);
    else done(samples);
}
requestAnimationFrame(sample);
"""


# Reads #picture back the moment the page marks an opening done: the
# observer runs at the end of that task, before the next animation frame can
# fire a timer, so a cycle or animation is still at its first state.
CAPTURE = """
const status = document.getElementById("status");
window.capturedPicture = null;
const observer = new MutationObserver(() => {
    window.capturedPicture = document.getElementById("picture").toDataURL("image/png");
    observer.disconnect();
});
observer.observe(status, {attributes: true, attributeFilter: ["data-opened"]});
"""


def decode_data_url(url):
    with Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))) as image:
        return image.convert("RGB")


def rgb_digest(image):
    h = 0x811C9DC5
    for byte in image.convert("RGB").tobytes():
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return h


def convert(*arguments):
    """Runs pixmoor-convert; returns its exit status and output."""
    result = subprocess.run([ARGS.convert, *arguments], capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout + result.stderr


def convert_png(path, folder, *options):
    """The converter's PNG of path (written into folder), as an RGB image,
    or None when the converter does not show the file."""
    os.makedirs(folder, exist_ok=True)
    status, _ = convert("--force", "-o", folder, *options, path)
    out = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".png")
    if status != 0 or not os.path.exists(out):
        return None
    with Image.open(out) as image:
        return image.convert("RGB")


def gif_frames(path):
    """The frames of a GIF as RGB images, composed as a viewer shows them,
    with each frame's delay in milliseconds."""
    frames = []
    with Image.open(path) as gif:
        for index in range(gif.n_frames):
            gif.seek(index)
            frames.append((gif.convert("RGB"), gif.info.get("duration", 0)))
    return frames


def describes_picture(status, path):
    """1 when the status line describes path as a shown picture."""
    pattern = re.escape(os.path.basename(path)) + r": .+, \d+ \u00d7 \d+, \d+ colours?, \d+ frames?"
    return re.match(pattern, status) is not None


def same_pixels(a, b):
    return a.size == b.size and a.tobytes() == b.tobytes()


# Files of the ST formats written from patterns, for the cases the corpus
# has no file of: a mural with its palette and a NeoChrome animation with its
# background picture.
def planes(pixel, width, y):
    """One row of interleaved ST bit-plane words of pixel(x, y), four planes."""
    row = bytearray()
    for gx in range(0, width, 16):
        for plane in range(4):
            word = 0
            for k in range(16):
                if (pixel(gx + k, y) >> plane) & 1:
                    word |= 0x8000 >> k
            row += struct.pack(">H", word)
    return bytes(row)


def write_mural(folder, stem, with_palette):
    os.makedirs(folder, exist_ok=True)
    screen = b"".join(planes(lambda x, y: (x // 20 + y // 25) % 16, 320, y) for y in range(200))
    with open(os.path.join(folder, stem + ".mur"), "wb") as f:
        f.write(screen)
    if with_palette:
        # 16 VDI pens of red, green and blue intensities 0-1000.
        pens = [((i * 67) % 1001, (1000 - i * 60) % 1001, (i * 250) % 1001) for i in range(16)]
        with open(os.path.join(folder, stem + ".pal"), "wb") as f:
            f.write(b"".join(struct.pack(">3H", *pen) for pen in pens))
    return os.path.join(folder, stem + ".mur")


def write_neo_animation(folder, stem, with_background):
    """Four frames of 64 x 40 pixels at (100, 80) every 500 ms, with clear
    pixels through which the background shows."""
    os.makedirs(folder, exist_ok=True)
    if with_background:
        palette = [0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                   0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x555]
        header = bytearray(128)
        header[4:36] = struct.pack(">16H", *palette)
        screen = b"".join(planes(lambda x, y: (x // 10 + y // 10) % 16, 320, y) for y in range(200))
        with open(os.path.join(folder, stem + ".neo"), "wb") as f:
            f.write(bytes(header) + screen)
    frames = b""
    for frame in range(4):
        def pixel(x, y, frame=frame):
            if (x + y + 8 * frame) % 16 < 5:
                return 0
            return 1 + (frame * 4 + y // 10) % 15
        frames += b"".join(planes(pixel, 64, y) for y in range(40))
    head = struct.pack(">4B7HI", 0xBA, 0xBE, 0xEB, 0xEA, 32, 40, 32 * 40 + 10, 99, 79, 4, 25, 0)
    with open(os.path.join(folder, stem + ".ani"), "wb") as f:
        f.write(head + frames)
    return os.path.join(folder, stem + ".ani")


# Every server started, stopped at exit and on SIGTERM (CTest's timeout) too.
SERVERS = []


def stop_server(server):
    if server.poll() is None:
        server.kill()
    server.wait()


def stop_all_servers():
    for server in SERVERS:
        stop_server(server)


def exit_on_signal(number, frame):
    raise SystemExit(128 + number)


atexit.register(stop_all_servers)
signal.signal(signal.SIGTERM, exit_on_signal)


class Page:
    """The served page in one headless chromium."""

    def __init__(self, site, downloads):
        self.driver = None
        self.server = subprocess.Popen([sys.executable, os.path.join(SOURCE_DIR, "web", "serve.py"), site, "0"],
                                       stdout=subprocess.PIPE, text=True)
        # The server stops whatever happens: a browser that does not start or
        # a page that does not load must not leave it holding the test's
        # output open until CTest's timeout.
        SERVERS.append(self.server)
        try:
            self.start(downloads)
        except BaseException:
            self.close()
            raise

    def start(self, downloads):
        line = self.server.stdout.readline()
        if "http://127.0.0.1:" not in line:
            raise RuntimeError("the page's server did not start: " + line)
        self.url = line.split()[-1]
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1000,700", "--force-device-scale-factor=1"):
            options.add_argument(argument)
        # A profile of its own, beside the downloads folder, so nothing of the
        # user's browser is read or written.
        options.add_argument("--user-data-dir=" + os.path.join(os.path.dirname(downloads), "profile"))
        options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                                  "download.prompt_for_download": False})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(60)
        self.load()

    def load(self):
        self.driver.get(self.url)
        WebDriverWait(self.driver, 30).until(lambda d: self.status_element().get_attribute("data-ready") == "1")

    def close(self):
        try:
            if self.driver:
                self.driver.quit()
        finally:
            self.driver = None
            stop_server(self.server)

    def status_element(self):
        return self.driver.find_element(By.ID, "status")

    def status(self):
        return self.status_element().text

    def opened(self):
        return int(self.status_element().get_attribute("data-opened") or 0)

    def open(self, *paths):
        """Opens paths together through #open and waits until the page has
        dealt with them. Returns #picture as it was the moment the page had
        done (before any timer could fire), as an RGB image."""
        before = self.opened()
        self.driver.execute_script(CAPTURE)
        self.driver.find_element(By.ID, "open").send_keys("\n".join(os.path.abspath(p) for p in paths))
        WebDriverWait(self.driver, 60).until(lambda d: self.opened() > before)
        return decode_data_url(self.driver.execute_script("return window.capturedPicture;"))

    def key(self, key):
        before = self.opened()
        self.driver.find_element(By.TAG_NAME, "body").send_keys(key)
        try:
            # A step opens a file within milliseconds; three seconds without
            # one means the key did nothing.
            WebDriverWait(self.driver, 3).until(lambda d: self.opened() > before)
            return True
        except Exception:
            return False

    def set_option(self, element_id, on):
        box = self.driver.find_element(By.ID, element_id)
        if box.is_selected() != on:
            box.click()

    def picture(self):
        """#picture as the page shows it, as an RGB image."""
        return decode_data_url(self.driver.execute_script(
            "return document.getElementById('picture').toDataURL('image/png');"))

    def sample(self, duration_ms):
        return self.driver.execute_async_script(SAMPLER, duration_ms)

    def memory(self):
        return self.driver.execute_script("return window.pixmoorMemory();")


class WebPageTest(unittest.TestCase):
    page = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pixmoor_web_")
        cls.downloads = os.path.join(cls.work, "downloads")
        os.makedirs(cls.downloads)
        cls.page = Page(ARGS.site, cls.downloads)

    @classmethod
    def tearDownClass(cls):
        if cls.page:
            cls.page.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def corpus_files(self):
        if not os.path.isdir(ARGS.corpus):
            self.skipTest("no corpus at " + ARGS.corpus)
        files = []
        for folder, _, names in os.walk(ARGS.corpus):
            files += [os.path.join(folder, n) for n in names if n not in ("README.md", "SOURCES.tsv")]
        return sorted(files)

    def corpus_file(self, relative):
        path = os.path.join(ARGS.corpus, relative)
        if not os.path.exists(path):
            self.skipTest("no " + path)
        return path

    def sample_file(self, name):
        return os.path.join(SOURCE_DIR, "samples", name)

    def expected(self, path, *options):
        key = "_".join(o.strip("-") for o in options) or "plain"
        return convert_png(path, os.path.join(self.work, "expected", key, str(abs(hash(path)))), *options)

    def expected_at_open(self, path):
        """What the page shows the moment it has opened path: the converter's
        PNG, except for an Art Director picture, whose palette sequence starts
        from palette 0 as in the window while its still shows the palette the
        file marks as shown: that is the first frame of its GIF."""
        if not (path.lower().endswith(".art") and os.path.getsize(path) == 32512):
            return self.expected(path)
        folder = os.path.join(self.work, "expected", "first_frame", str(abs(hash(path))))
        os.makedirs(folder, exist_ok=True)
        status, _ = convert("--force", "-f", "gif", "-o", folder, path)
        out = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".gif")
        if status != 0 or not os.path.exists(out):
            return None
        return gif_frames(out)[0][0]

    def test_every_corpus_file_shows_what_the_converter_writes(self):
        files = self.corpus_files()
        page = self.page
        page.set_option("double", False)
        page.set_option("aspect", False)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            expected = list(pool.map(self.expected_at_open, files))
        # A known picture first, so that a refusal has a picture to leave alone.
        still = self.sample_file("pixmoor_low.pi1")
        still_picture = self.expected(still)
        shown, playing = None, True
        compared = refused = 0
        for path, want in zip(files, expected):
            if want is None and playing:
                # A refusal leaves a picture alone that does not move.
                shown = page.open(still)
                self.assertTrue(same_pixels(shown, still_picture))
                playing = False
            got = page.open(path)
            name = os.path.relpath(path, ARGS.corpus)
            if want is None:
                self.assertTrue(same_pixels(got, shown), name + ": a refused file changed the picture")
                self.assertFalse(describes_picture(page.status(), path), name + ": " + page.status())
                refused += 1
                continue
            self.assertEqual(got.size, want.size, name)
            self.assertTrue(same_pixels(got, want), name + ": the canvas differs from pixmoor-convert's PNG")
            self.assertTrue(describes_picture(page.status(), path), name + ": " + page.status())
            shown, playing = got, not page.status().endswith(", 1 frame")
            compared += 1
        print(f"corpus: {compared} pictures equal to the converter's, {refused} refused, of {len(files)}")
        self.assertGreater(compared, 100)

    def test_double_size_and_aspect_show_what_the_converter_writes(self):
        page = self.page
        medium = self.sample_file("pixmoor_medium.pi2")
        page.open(medium)
        cases = [(False, False, ()), (True, False, ("--zoom", "2")), (False, True, ("--aspect",)),
                 (True, True, ("--zoom", "2", "--aspect"))]
        try:
            for double, aspect, options in cases:
                page.set_option("double", double)
                page.set_option("aspect", aspect)
                self.assertTrue(same_pixels(page.picture(), self.expected(medium, *options)), options)
            # The aspect option leaves low resolution as it is.
            low = self.sample_file("pixmoor_low.pi1")
            page.open(low)
            self.assertTrue(same_pixels(page.picture(), self.expected(low, "--zoom", "2")))
        finally:
            page.set_option("double", False)
            page.set_option("aspect", False)

    def check_playback(self, paths, expected_gif, duration_ms=3000):
        """Samples the page playing path and checks each sample against the
        frames of the GIF: every sample is one of them, they come in the
        GIF's order, and there is one offset between the page's clock and the
        GIF's time line that puts every sample inside the frame it shows (to
        the GIF's rounding to hundredths, 5 ms either way)."""
        frames = gif_frames(expected_gif)
        self.assertGreater(len(frames), 1, expected_gif)
        digests = [rgb_digest(image) for image, _ in frames]
        starts = [0]
        for _, delay in frames:
            starts.append(starts[-1] + delay)
        loop = starts[-1]
        self.assertGreater(loop, 0)
        self.page.open(*paths)
        samples = self.page.sample(duration_ms)
        self.assertGreater(len(samples), 20)
        name = os.path.basename(paths[0])
        # Unroll the samples onto the GIF's time line: each takes the first
        # frame at or after the one before that shows its pixels.
        position = None  # frame index in the unrolled loop
        low, high = -1e18, 1e18  # bounds of the offset
        seen = set()
        for when, digest in samples:
            self.assertIn(digest, digests, f"{name}: at {when:.0f} ms the canvas is none of the GIF's frames")
            if position is None:
                # The first frames may have passed before the first sample.
                position = digests.index(digest)
            else:
                step = 0
                while digests[(position + step) % len(frames)] != digest:
                    step += 1
                position += step
            seen.add(position % len(frames))
            k, index = divmod(position, len(frames))
            begin = k * loop + starts[index]
            end = k * loop + starts[index + 1]
            low = max(low, when - end - 5)
            high = min(high, when - begin + 5)
            self.assertLessEqual(low, high, f"{name}: the frame at {when:.0f} ms is out of time with the GIF")
        self.assertGreater(len(seen), 1, f"{name}: the animation did not play")
        return position

    def animation_case(self, relative, duration_ms=3000):
        path = self.corpus_file(relative)
        gif = os.path.join(self.work, "gif", os.path.basename(path) + ".gif")
        status, output = convert("--force", "-f", "gif", "-o", os.path.dirname(gif), path)
        produced = os.path.join(os.path.dirname(gif), os.path.splitext(os.path.basename(path))[0] + ".gif")
        self.assertEqual(status, 0, output)
        return self.check_playback([path], produced, duration_ms)

    def test_colour_cycle_plays_as_the_converter_plays_it(self):
        self.animation_case("neo/aafall.neo")

    def test_sprite_bank_plays_as_the_converter_plays_it(self):
        self.animation_case("asb/walk.asb")

    def test_cyber_sequence_plays_as_the_converter_plays_it(self):
        self.animation_case("seq/tesla.seq")

    def test_damaged_files_keep_the_picture_shown(self):
        page = self.page
        source = self.corpus_file("spc/test.spc")
        folder = os.path.join(self.work, "damaged")
        os.makedirs(folder, exist_ok=True)
        with open(source, "rb") as f:
            spc = f.read()
        # Each message names the file and why, and the picture still shown.
        still = " Still showing aafall.neo."
        neo = self.read_corpus("neo/aafall.neo")
        cases = [
            ("nosig.spc", b"XX" + spc[2:], "nosig.spc: Not a compressed Spectrum 512 image." + still),
            ("nosig.sps", b"XX" + spc[2:], "nosig.sps: Not a smooshed Spectrum 512 image." + still),
            ("short.pi1", self.read_sample("pixmoor_low.pi1")[:20000],
             "short.pi1: cut short: 20000 of the 32034 bytes of a Degas picture (12034 missing)." + still),
            ("cut.neo", neo[:30000],
             "cut.neo: cut short: 30000 of the 32128 bytes of a NeoChrome picture (2128 missing)." + still),
            ("empty.neo", b"", "empty.neo: the file is empty." + still),
            ("bad.pi1", b"ICE!" + struct.pack(">II", 100, 32034) + bytes(88),
             "bad.pi1: Packed file (Pack-Ice) is damaged." + still),
        ]
        cycle = self.corpus_file("neo/aafall.neo")
        states = self.cycle_states(cycle)
        for name, data, text in cases:
            page.open(cycle)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            before = page.picture()
            page.open(os.path.join(folder, name))
            self.assertEqual(page.status(), text, name)
            self.assertEqual(before.size, page.picture().size, name)
            # The cycle goes on turning under the refusal: the canvas is
            # one of the cycle's states.
            time.sleep(0.2)
            self.assertIn(rgb_digest(page.picture()), states, name)
        # A file far larger than any picture is refused, and leaves the picture
        # and the module's memory alone.
        huge = os.path.join(folder, "huge.pi1")
        with open(huge, "wb") as f:
            f.truncate(100 * 1024 * 1024)
        memory = page.memory()
        page.open(huge)
        self.assertEqual(page.status(), "huge.pi1: not a picture Pixmoor shows (larger than any picture, not read)."
                                        " Still showing aafall.neo.")
        self.assertIn(rgb_digest(page.picture()), states)
        self.assertEqual(page.memory(), memory)
        os.remove(huge)

    def read_corpus(self, relative):
        with open(self.corpus_file(relative), "rb") as f:
            return f.read()

    def read_sample(self, name):
        with open(self.sample_file(name), "rb") as f:
            return f.read()

    def cycle_states(self, path):
        gif = os.path.join(self.work, "cycle")
        status, output = convert("--force", "-f", "gif", "-o", gif, path)
        self.assertEqual(status, 0, output)
        stem = os.path.splitext(os.path.basename(path))[0]
        return {rgb_digest(image) for image, _ in gif_frames(os.path.join(gif, stem + ".gif"))}

    def test_many_files_keep_memory_flat(self):
        files = self.corpus_files()
        # Twenty files of every kind, the largest among them, opened ten times
        # over: after the first round the module holds no more memory and
        # its heap comes back to the same use each time the round ends.
        by_folder = {}
        for path in files:
            by_folder.setdefault(os.path.dirname(path), []).append(path)
        chosen = sorted(max(group, key=os.path.getsize) for group in by_folder.values())
        chosen = (chosen + files[::37])[:20]
        self.assertEqual(len(chosen), 20)
        page = self.page
        marks = []
        for round_ in range(10):
            for path in chosen:
                page.open(path)
            marks.append(page.memory())
        print("memory after each round of 20:", [(m["wasmBytes"], m["heapInUse"]) for m in marks])
        for later in marks[1:]:
            self.assertEqual(later["wasmBytes"], marks[0]["wasmBytes"], "the module's memory grew")
            self.assertLessEqual(abs(later["heapInUse"] - marks[0]["heapInUse"]), 4096, "the heap in use moved")

    def test_mural_finds_its_palette_among_the_opened_files(self):
        page = self.page
        with_palette = write_mural(os.path.join(self.work, "mural"), "Garden", True)
        alone = write_mural(os.path.join(self.work, "mural_alone"), "Garden", False)
        want = self.expected(with_palette)
        bare = self.expected(alone)
        self.assertFalse(same_pixels(want, bare))
        page.open(with_palette, with_palette[:-4] + ".pal")
        self.assertTrue(same_pixels(page.picture(), want))
        self.assertTrue(page.status().startswith("Garden.mur: C.O.L.R. mural"), page.status())
        self.assertNotIn(".pal", page.status())
        page.open(alone)
        self.assertTrue(same_pixels(page.picture(), bare))
        self.assertIn("Palette file (.pal) not among the opened files", page.status())

    def test_neo_animation_finds_its_background_among_the_opened_files(self):
        page = self.page
        folder = os.path.join(self.work, "walk")
        ani = write_neo_animation(folder, "WALK", True)
        gif_folder = os.path.join(self.work, "walk_gif")
        status, output = convert("--force", "-f", "gif", "-o", gif_folder, ani)
        self.assertEqual(status, 0, output)
        self.check_playback([ani, ani[:-4] + ".neo"], os.path.join(gif_folder, "WALK.gif"), 2500)
        self.assertNotIn("Background image not found", page.status())
        # Without its background: the grey palette and the window's message.
        lone = write_neo_animation(os.path.join(self.work, "walk_alone"), "WALK", False)
        first = page.open(lone)
        self.assertIn("Background image not found. Using generic grayscale palette.", page.status())
        self.assertIn("It looks for WALK.neo among the files opened with it.", page.status())
        self.assertTrue(same_pixels(first, self.expected(lone)))

    def test_keys_step_through_the_opened_files(self):
        page = self.page
        folder = os.path.join(self.work, "list")
        os.makedirs(folder, exist_ok=True)
        first, second = self.sample_file("pixmoor_low.pi1"), self.sample_file("pixmoor_high.pi3")
        junk = os.path.join(folder, "notes.txt")
        with open(junk, "w") as f:
            f.write("not a picture\n")
        page.open(first, junk, second)
        one, two = self.expected(first), self.expected(second)
        self.assertTrue(same_pixels(page.picture(), one))
        self.assertFalse(page.key(Keys.PAGE_UP), "Page Up on the first file did something")
        self.assertTrue(page.key(Keys.PAGE_DOWN))
        self.assertTrue(same_pixels(page.picture(), one), "a file that is not a picture changed the canvas")
        self.assertEqual(page.status(), "notes.txt: not a picture Pixmoor shows. Still showing pixmoor_low.pi1.")
        self.assertTrue(page.key(Keys.PAGE_DOWN))
        self.assertTrue(same_pixels(page.picture(), two))
        self.assertFalse(page.key(Keys.PAGE_DOWN), "Page Down on the last file did something")
        self.assertTrue(page.key(Keys.HOME))
        self.assertTrue(same_pixels(page.picture(), one))
        # Keypad + and - toggle double size.
        page.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.ADD)
        try:
            self.assertTrue(same_pixels(page.picture(), self.expected(first, "--zoom", "2")))
            page.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.SUBTRACT)
            self.assertTrue(same_pixels(page.picture(), one))
        finally:
            page.set_option("double", False)

    def test_the_page_says_what_it_shows_and_where(self):
        page = self.page
        # Open is a button the keyboard reaches first on a fresh page.
        page.load()
        ActionChains(page.driver).send_keys(Keys.TAB).perform()
        focused = page.driver.execute_script("return document.activeElement;")
        self.assertEqual((focused.tag_name, focused.get_attribute("id")), ("button", "open-button"))
        low, high = self.sample_file("pixmoor_low.pi1"), self.sample_file("pixmoor_high.pi3")
        junk = os.path.join(self.work, "where", "notes.txt")
        os.makedirs(os.path.dirname(junk), exist_ok=True)
        with open(junk, "w") as f:
            f.write("not a picture\n")
        page.open(low, junk, high)
        driver = page.driver

        def caption():
            return driver.find_element(By.ID, "caption").text

        self.assertEqual(driver.title, "pixmoor_low.pi1 \u2014 Pixmoor")
        self.assertEqual(caption(), "pixmoor_low.pi1 \u2014 1 of 3")
        label = driver.find_element(By.ID, "picture").get_attribute("aria-label")
        self.assertTrue(label.startswith("pixmoor_low.pi1: "), label)
        self.assertEqual(page.status_element().get_attribute("aria-live"), "polite")
        # End, and the arrows as Page Up and Page Down.
        self.assertTrue(page.key(Keys.END))
        self.assertEqual(caption(), "pixmoor_high.pi3 \u2014 3 of 3")
        self.assertEqual(driver.title, "pixmoor_high.pi3 \u2014 Pixmoor")
        self.assertFalse(page.key(Keys.ARROW_RIGHT), "Right on the last file did something")
        self.assertTrue(page.key(Keys.ARROW_LEFT))
        self.assertEqual(caption(), "pixmoor_high.pi3 \u2014 2 of 3 (notes.txt not shown)")
        self.assertTrue(page.key(Keys.ARROW_LEFT))
        self.assertTrue(same_pixels(page.picture(), self.expected(low)))
        self.assertFalse(page.key(Keys.ARROW_LEFT), "Left on the first file did something")
        # The help comes back with "?" and goes again.
        hint = driver.find_element(By.ID, "hint")
        self.assertFalse(hint.is_displayed(), "the help over a picture")
        driver.find_element(By.TAG_NAME, "body").send_keys("?")
        self.assertTrue(hint.is_displayed())
        driver.find_element(By.TAG_NAME, "body").send_keys("?")
        self.assertFalse(hint.is_displayed())

    def test_space_holds_an_animation_and_the_dot_steps_it(self):
        page = self.page
        cycle = self.corpus_file("neo/aafall.neo")
        states = self.cycle_states(cycle)
        page.open(cycle)
        self.assertTrue(page.key(" "))
        caption = page.driver.find_element(By.ID, "caption")
        self.assertTrue(caption.text.endswith("\u2014 paused"), caption.text)
        held = rgb_digest(page.picture())
        time.sleep(0.5)
        self.assertEqual(rgb_digest(page.picture()), held, "the cycle moved while held")
        self.assertTrue(page.key("."))
        stepped = rgb_digest(page.picture())
        self.assertIn(stepped, states)
        self.assertNotEqual(stepped, held, "the dot did not step the cycle")
        time.sleep(0.3)
        self.assertEqual(rgb_digest(page.picture()), stepped)
        self.assertTrue(page.key(" "))
        self.assertFalse(caption.text.endswith("paused"))
        # A still picture has nothing to hold.
        page.open(self.sample_file("pixmoor_low.pi1"))
        self.assertFalse(page.key(" "))

    def test_a_phones_screen_shows_the_picture_and_the_status_whole(self):
        page = self.page
        driver = page.driver
        driver.set_window_size(390, 844)
        try:
            page.load()
            alone = write_mural(os.path.join(self.work, "phone"), "Garden", False)
            page.open(self.sample_file("pixmoor_high.pi3"))
            picture = driver.find_element(By.ID, "picture")
            width = driver.execute_script("return document.documentElement.clientWidth;")
            self.assertLessEqual(picture.rect["width"], width, "fitted to the page's width")
            self.assertGreater(picture.rect["width"], width / 2)
            page.set_option("fit", False)
            self.assertEqual(picture.rect["width"], 640, "at actual size")
            page.set_option("fit", True)
            # A long status wraps: nothing of it is cut off.
            page.open(alone)
            status = page.status_element()
            self.assertIn("grey ramp", status.text)
            self.assertLessEqual(driver.execute_script("return arguments[0].scrollWidth;", status),
                                 driver.execute_script("return arguments[0].clientWidth;", status))
        finally:
            page.set_option("fit", True)
            driver.set_window_size(1000, 700)
            page.load()

    def test_opened_from_disk_the_page_says_it_must_be_served(self):
        page = self.page
        try:
            page.driver.get("file://" + os.path.abspath(ARGS.site) + "/index.html")
            WebDriverWait(page.driver, 10).until(lambda d: "scripts/web.sh" in page.status())
            self.assertIn("must be served", page.status())
        finally:
            page.load()

    def test_dropped_files_open_as_chosen_ones(self):
        page = self.page
        low, high = self.sample_file("pixmoor_low.pi1"), self.sample_file("pixmoor_high.pi3")
        files = []
        for path in (high, low):
            with open(path, "rb") as f:
                files.append([os.path.basename(path), base64.b64encode(f.read()).decode()])
        before = page.opened()
        # A drop as the browser delivers it: a DataTransfer holding the files.
        page.driver.execute_script("""
            const transfer = new DataTransfer();
            for (const [name, data] of arguments[0])
                transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
            document.getElementById("stage").dispatchEvent(
                new DragEvent("drop", {dataTransfer: transfer, bubbles: true, cancelable: true}));
        """, files)
        WebDriverWait(page.driver, 30).until(lambda d: page.opened() > before)
        self.assertTrue(same_pixels(page.picture(), self.expected(high)))
        self.assertTrue(page.key(Keys.PAGE_DOWN))
        self.assertTrue(same_pixels(page.picture(), self.expected(low)))

    def test_save_as_png_writes_the_shown_picture(self):
        page = self.page
        picture = self.sample_file("pixmoor_medium.pi2")
        page.set_option("double", True)
        try:
            page.open(picture)
            shown = page.picture()
            for name in os.listdir(self.downloads):
                os.remove(os.path.join(self.downloads, name))
            page.driver.find_element(By.ID, "save").click()
            target = os.path.join(self.downloads, "pixmoor_medium.png")
            deadline = time.time() + 20
            while not os.path.exists(target) and time.time() < deadline:
                time.sleep(0.1)
            time.sleep(0.2)
            with Image.open(target) as saved:
                self.assertTrue(same_pixels(saved.convert("RGB"), shown))
        finally:
            page.set_option("double", False)

    def test_page_loads_only_its_own_files(self):
        page = self.page
        page.load()
        origin = page.url.rstrip("/")
        resources = page.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name);")
        self.assertIn(origin + "/pixmoor_core.wasm", resources)
        for resource in resources:
            self.assertTrue(resource.startswith(origin + "/"), resource)
        # The policy stops a remote picture (a violation is reported).
        blocked = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            document.addEventListener("securitypolicyviolation", (e) => done(e.violatedDirective));
            const image = new Image();
            image.src = "http://192.0.2.1/remote.png";
            setTimeout(() => done(""), 5000);
        """)
        self.assertTrue(blocked.startswith("img-src"), blocked)
        header = subprocess.run(["/usr/bin/python3", "-c",
                                 "import sys, urllib.request; r = urllib.request.urlopen(sys.argv[1]);"
                                 "print(r.headers['Content-Security-Policy'])", page.url],
                                capture_output=True, text=True, timeout=30).stdout
        self.assertIn("default-src 'none'", header)
        self.assertNotIn("http", header)


def take_screenshot(target, pictures):
    """The README's picture: the page with pictures opened, as the headless
    browser shows it."""
    work = tempfile.mkdtemp(prefix="pixmoor_web_shot_")
    page = Page(ARGS.site, os.path.join(work, "downloads"))
    try:
        page.driver.set_window_size(760, 560)
        page.load()
        page.open(*pictures)
        time.sleep(0.5)
        page.driver.save_screenshot(target)
    finally:
        page.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--convert")
    parser.add_argument("--corpus", default=os.path.join(SOURCE_DIR, "..", "shared", "corpus"))
    parser.add_argument("--screenshot")
    ARGS, rest = parser.parse_known_args()
    if ARGS.screenshot:
        take_screenshot(ARGS.screenshot, rest)
        return
    if not ARGS.convert:
        parser.error("--convert is needed for the tests")
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
