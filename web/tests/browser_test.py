#!/usr/bin/python3
"""The page in a real browser: Debian's headless Chromium through WebDriver.

Loads the page from a local server and checks what a user relies on:
  - seed S and N presses of "one step" show exactly the picture of
    `torvella-sim --seed S --steps N --png`, on the canvas and in the saved
    PNG's bytes, and "save series" gives the runner's --csv;
  - a link ?seed=..&steps=.. opens that world, paused, at that step, and a
    bad link is refused with the runner's message and the default world;
  - flat out the counter moves and a click on start/stop stops it within
    100 ms;
  - a painted stroke shows after the next step, and rubbing out shows at
    once;
  - on a phone-sized window nothing sticks out sideways;
  - after a flat-out run the measures chart draws every measure across a
    good part of its own panel, its cursor (pointer and keys) and read-out
    give the runner's values at a step, it zooms to the last N steps, its
    saved PNG is what is on screen, and its series is the runner's --csv;
  - the about link opens the manual served beside the page;
  - a link's world that does not fit in the page's memory is refused with
    its size and need, before it is built; a worker that fails is told and
    replaced, and a new set-up works; a page read from a file says how to
    serve it;
  - while a link's world is being reached the page shows how far it is,
    stop ends the reaching there, one step stops it and steps once, and a
    new set-up gives it up;
  - at a steady pace a world whose steps are slow still stops at a click
    within 100 ms;
  - the smaller promises: a link's agents below 0 and a value holding a
    line break are refused, agents=0 gives a world of none; long words
    wrap; Enter in a set-up entry sets up; a link's drawing size is shown
    and can be reset; the steps a second show from the first frame; the
    button says what a click does and claims no pressed state; a finger
    on the picture scrolls unless painting by touch is on;
  - the module's API (window.torvella on the page): run() gives the
    runner's --png and --csv bytes, a world's measures, chemical and
    agents agree with each other and with its series, and a bad option is
    refused with the runner's message;
  - the about-the-model panel opens from its button, pictures the cells
    the model senses at the angle threshold as it is set, and every
    control that sets a parameter has a help text with its range;
  - width and height come from a link into their entries, and a bad one
    typed is refused with the runner's message; the picture is shown at
    whole zoom steps that fill its room and can be zoomed; every control
    is a target of at least 24 px; ?embed=1 shows only the picture, the
    run controls and the chart; a dark desktop gets the dark colours;
  - after one visit the page opens, and runs, with its server gone (its
    service worker), and it can be installed;
  - the console holds no error.

  browser_test.py --native build/sim/torvella-sim --page build/web [--screenshot FILE]
                  [--only PART ...]   (PART: basics, memory, reaching, paced, smaller, module,
                                        about, layout, offline)
"""
import argparse
import base64
import contextlib
import functools
import http.server
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

failures = []


def check(ok, what):
    print(("ok     " if ok else "FAILED ") + what, flush=True)
    if not ok:
        failures.append(what)


def png_rgb(data):
    """The RGB bytes of an 8-bit RGB PNG whose rows are all unfiltered."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8:10] == b"\x08\x02"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    rows = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        assert row[0] == 0
        rows.append(row[1:])
    return width, height, b"".join(rows)


def png_pixels(data):
    """Width, height, channels and rows of an 8-bit RGB or RGBA PNG, its filters undone."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] in (2, 6) and body[12] == 0, "not 8-bit RGB(A), not interlaced"
            bpp = 3 if body[9] == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


# The measures' colours on the chart, in the series' column order.
MEASURE_COLOURS = [(200, 0, 0), (0, 110, 0), (0, 0, 200), (150, 0, 150), (190, 120, 0)]


def chart_pixels(driver):
    """The chart canvas' width, RGBA bytes and where it says its panels are."""
    r = driver.execute_script("""
      const c = document.getElementById('chart');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = '';
      for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
      return [c.width, c.height, btoa(s), c.dataset.layout || ''];""")
    width, height = r[0], r[1]
    layout = json.loads(r[3]) if r[3] else {"left": 0, "right": width - 1, "areas": [[0, height - 1]] * 5}
    return width, height, base64.b64decode(r[2]), layout


def colour_rows(width, rgba, layout, m):
    """How many rows of measure m's panel hold its colour within the plot, and the panel's height."""
    area = layout["areas"][m]
    if area is None:
        return 0, 0
    top, bottom = area
    want = bytes(MEASURE_COLOURS[m]) + b"\xff"
    rows = 0
    for y in range(top, bottom + 1):
        line = rgba[4 * (y * width + layout["left"]):4 * (y * width + layout["right"] + 1)]
        at = line.find(want)
        while at >= 0 and at % 4:
            at = line.find(want, at + 1)
        rows += at >= 0
    return rows, bottom - top + 1


def settles(driver, script, timeout=5.0):
    """Whether the script comes true within the time."""
    try:
        return bool(wait(driver, script, timeout))
    except TimeoutError:
        return False


def shows_steps(driver, condition, timeout=5.0):
    """Whether the chart comes to show steps l.from to l.to that meet the condition."""
    return settles(driver, "const l = JSON.parse(document.getElementById('chart').dataset.layout || '{}');"
                   f"return l.to !== undefined && ({condition});", timeout)


def readout(driver):
    return driver.find_element(By.ID, "chartreadout").text


def csv_readout(rows, step, cursor):
    """The read-out the chart gives at a step, from the runner's series."""
    header = ["marked", "trails", "largest trail", "agents on trails", "total chemical"]
    values = rows[step].split(",")[1:]
    return f"{'cursor at step' if cursor else 'step'} {step}: " + ", ".join(f"{h} {v}" for h, v in zip(header, values))


def native_run(native, args, outdir):
    png = os.path.join(outdir, "native.png")
    csv = os.path.join(outdir, "native.csv")
    subprocess.run([native, *args, "--png", png, "--csv", csv], check=True, stderr=subprocess.DEVNULL)
    with open(png, "rb") as f, open(csv, "rb") as g:
        return f.read(), g.read()


@contextlib.contextmanager
def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        # Closed too: a page asking it afterwards finds no server at all.
        server.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".mjs": "text/javascript"}
    # How often each file was asked for, by path; while counting, nothing
    # is kept in the browser's cache, so that every fetch reaches here.
    asked = {}
    counting = False

    def do_GET(self):
        path = self.path.split("?")[0]
        QuietHandler.asked[path] = QuietHandler.asked.get(path, 0) + 1
        super().do_GET()

    def end_headers(self):
        if QuietHandler.counting:
            self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def browser(downloads, profile):
    o = webdriver.ChromeOptions()
    o.binary_location = "/usr/bin/chromium"
    for a in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              # A container's small /dev/shm would otherwise crash the renderer.
              "--disable-dev-shm-usage",
              f"--user-data-dir={profile}", "--window-size=1100,900", "--force-device-scale-factor=1"]:
        o.add_argument(a)
    o.add_experimental_option("prefs", {"download.default_directory": downloads,
                                        "download.prompt_for_download": False})
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return d


def wait(driver, script, timeout=30.0, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = driver.execute_script(script)
        if v:
            return v
        time.sleep(0.02)
    raise TimeoutError(f"timed out waiting for {what}")


def steps_shown(driver):
    return int(driver.execute_script("return document.getElementById('steps').textContent"))


def canvas_rgb(driver):
    b64 = driver.execute_script("""
      const c = document.getElementById('world');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const rgb = new Uint8Array(c.width * c.height * 3);
      for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i+1]; rgb[j++] = d[i+2]; }
      let s = '';
      for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
      return [c.width, c.height, btoa(s)];""")
    return b64[0], b64[1], base64.b64decode(b64[2])


def pixel(rgb, width, x, y):
    i = 3 * (y * width + x)
    return tuple(rgb[i:i + 3])


def saved(downloads, suffix, before, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        names = [n for n in os.listdir(downloads) if n.endswith(suffix) and n not in before]
        if names:
            path = os.path.join(downloads, names[0])
            time.sleep(0.2)
            with open(path, "rb") as f:
                return names[0], f.read()
        time.sleep(0.05)
    raise TimeoutError(f"no {suffix} download")


def click(driver, element_id):
    driver.find_element(By.ID, element_id).click()


def stop_run(driver):
    if driver.find_element(By.ID, "startstop").text == "stop":
        click(driver, "startstop")
    # Let a frame already on its way arrive.
    time.sleep(0.3)


def drag(driver, points, touch=False):
    """A primary-button drag (or a finger's) through canvas pixel points."""
    ox, oy = canvas_origin(driver)
    if touch:
        actions = ActionBuilder(driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
    else:
        actions = ActionBuilder(driver)
    p = actions.pointer_action
    p.move_to_location(ox + points[0][0], oy + points[0][1])
    p.pointer_down()
    for x, y in points[1:]:
        p.move_to_location(ox + x, oy + y)
    p.pointer_up()
    actions.perform()


def canvas_origin(driver):
    """Where the canvas's picture starts in the viewport, with the canvas in view."""
    r = driver.execute_script("const c = document.getElementById('world'); c.scrollIntoView();"
                              "const r = c.getBoundingClientRect();"
                              "return [r.left + c.clientLeft, r.top + c.clientTop];")
    return int(r[0]), int(r[1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", required=True)
    ap.add_argument("--page", required=True)
    ap.add_argument("--screenshot")
    ap.add_argument("--only", nargs="+", help="run only these parts")
    a = ap.parse_args()

    tmp = tempfile.mkdtemp(prefix="torvella-web-")
    downloads = os.path.join(tmp, "downloads")
    os.makedirs(downloads)
    with serve(a.page) as url:
        d = browser(downloads, os.path.join(tmp, "profile"))
        try:
            parts = {"basics": lambda: run(d, url, a, tmp, downloads),
                     "memory": lambda: memory_and_failures(d, url, a.page),
                     "reaching": lambda: reaching_a_link(d, url),
                     "paced": lambda: paced_stop(d, url),
                     "smaller": lambda: smaller_promises(d, url),
                     "sweeps": lambda: sweeps(d, url, a, tmp, downloads),
                     "replayed": lambda: replayed_measures(d, url, downloads),
                     "module": lambda: module_api(d, url, a.native, tmp),
                     "about": lambda: about_the_model(d, url),
                     "layout": lambda: size_zoom_embed_dark(d, url),
                     "offline": lambda: offline(d, a.page)}
            # Each part on its own: one that cannot go on hides no other.
            for name, part in parts.items():
                if a.only and name not in a.only:
                    continue
                try:
                    part()
                except Exception as e:  # noqa: BLE001 - reported as a failed check
                    check(False, f"{name}: {type(e).__name__}: {e}")
        finally:
            errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
            check(not errors, "no error in the console" + (f": {errors}" if errors else ""))
            d.quit()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


def run(d, url, a, tmp, downloads):
    d.get(url)
    wait(d, "return document.body.dataset.ready === 'true' && document.getElementById('steps').textContent !== '0'",
         what="the page to start running")
    check(d.find_element(By.ID, "startstop").text == "stop", "the page opens running")

    # Seed S, N presses of one step: the runner's picture and series.
    seed, n = 4711, 12
    stop_run(d)
    d.find_element(By.ID, "seed").send_keys(str(seed))
    click(d, "setup")
    wait(d, f"return document.getElementById('seedinuse').textContent === '{seed}' && "
            "document.getElementById('steps').textContent === '0'", what="the new world")
    for _ in range(n):
        click(d, "onestep")
    wait(d, f"return document.getElementById('steps').textContent === '{n}'", what=f"step {n}")
    time.sleep(0.2)
    want_png, want_csv = native_run(a.native, ["--seed", str(seed), "--steps", str(n)], tmp)
    w, h, want_rgb = png_rgb(want_png)
    cw, ch, got = canvas_rgb(d)
    check((cw, ch) == (w, h) and got == want_rgb,
          f"after {n} presses of one step the canvas is the runner's --seed {seed} --steps {n} picture")
    before = set(os.listdir(downloads))
    # By keyboard: Ctrl+S, as in the window.
    ActionChains(d).key_down(Keys.CONTROL).send_keys("s").key_up(Keys.CONTROL).perform()
    name, data = saved(downloads, ".png", before)
    check(data == want_png, f"Ctrl+S saves the runner's PNG byte for byte ({name}, {len(data)} bytes)")
    click(d, "savecsv")
    name, data = saved(downloads, ".csv", before)
    check(data == want_csv, f"save series gives the runner's --csv byte for byte ({name})")

    # Painting: a primary-button stroke shows after the next step; rubbing
    # out shows at once.
    rect = d.execute_script("const r = document.getElementById('world').getBoundingClientRect();"
                            "const c = document.getElementById('world');"
                            "return [r.left + c.clientLeft, r.top + c.clientTop, c.clientWidth];")
    check(rect[2] == w, f"at zoom 1 the canvas shows one picture pixel per screen pixel ({rect[2]} for {w})")
    row = 201
    xs = list(range(100, 301, 4))
    cells = [(round(x / 4), round(row / 4)) for x in xs]
    drag(d, [(x, row) for x in xs])
    time.sleep(0.3)
    _, _, rgb = canvas_rgb(d)
    dark = lambda rgb: sum(1 for c, r in cells if max(pixel(rgb, w, 4 * c + 1, 4 * r + 1)) <= 1)
    check(dark(rgb) <= len(cells) // 10, "a painted stroke does not show before the next step")
    click(d, "onestep")
    wait(d, f"return document.getElementById('steps').textContent === '{n + 1}'", what="the step after painting")
    time.sleep(0.3)
    _, _, rgb = canvas_rgb(d)
    check(dark(rgb) >= len(cells) * 9 // 10,
          f"after one step the painted stroke shows nearly black ({dark(rgb)} of {len(cells)} cells)")
    click(d, "rubout")
    drag(d, [(x, row) for x in xs])
    time.sleep(0.4)
    _, _, rgb = canvas_rgb(d)
    light = sum(1 for c, r in cells if pixel(rgb, w, 4 * c + 1, 4 * r + 1) == (254, 254, 254))
    check(light >= len(cells) * 9 // 10, f"rubbing out shows at once ({light} of {len(cells)} cells grey 254)")
    click(d, "rubout")
    check(steps_shown(d) == n + 1, "painting leaves the step counter alone")
    click(d, "copylink")
    time.sleep(0.3)
    check("Painting is not part of the link" in d.find_element(By.ID, "linknote").text,
          "a painted world's link says that painting is not part of it")

    # Flat out, by keyboard: the counter moves; a click on start/stop stops
    # it within 100 ms.
    speed = d.find_element(By.ID, "speed")
    speed.send_keys(Keys.END)
    check(d.find_element(By.ID, "speedvalue").text == "flat out", "End on the speed bar goes flat out")
    click(d, "startstop")
    time.sleep(1.0)
    s1 = steps_shown(d)
    time.sleep(1.0)
    s2 = steps_shown(d)
    check(s2 > s1 > n + 1, f"flat out the counter moves ({s1} then {s2})")
    reached = d.find_element(By.ID, "reached").text
    check(reached.endswith("steps/s"), f"the steps per second reached are shown ({reached})")
    d.execute_script("""
      window.__changes = [];
      new MutationObserver(() => window.__changes.push(performance.now()))
        .observe(document.getElementById('steps'), {childList: true, characterData: true, subtree: true});
      document.getElementById('startstop').addEventListener('click',
        (e) => { window.__clicked = e.timeStamp; window.__handled = performance.now(); }, {once: true});""")
    click(d, "startstop")
    time.sleep(0.8)
    t = d.execute_script("return [window.__clicked, window.__handled, window.__changes,"
                         " document.getElementById('startstop').textContent];")
    clicked, handled, changes, label = t
    last = max([c for c in changes] + [clicked]) - clicked
    check(handled - clicked < 100, f"the click is handled within 100 ms ({handled - clicked:.1f} ms)")
    check(label == "start" and last < 100,
          f"start/stop stops the counter within 100 ms (last change {last:.1f} ms after the click)")
    s3 = steps_shown(d)
    time.sleep(0.5)
    check(steps_shown(d) == s3, "stopped, the counter stays")

    if a.screenshot:
        # A fresh world a few thousand steps on at the designed pace, the
        # picture a user sees first.
        d.execute_script("window.scrollTo(0, 0); const s = document.getElementById('speed'); s.value = '9';"
                         "s.dispatchEvent(new Event('input'));")
        seed_field = d.find_element(By.ID, "seed")
        seed_field.clear()
        seed_field.send_keys("7")
        click(d, "setup")
        click(d, "startstop")
        time.sleep(4)
        # Tall enough for the whole page, the measures chart under the
        # controls included (the window's frame takes some of its height).
        height = d.execute_script("return document.documentElement.scrollHeight")
        d.set_window_size(1100, int(height) + 160)
        d.execute_script("window.scrollTo(0, 0)")
        time.sleep(0.3)
        d.save_screenshot(a.screenshot)
        d.set_window_size(1100, 900)
        click(d, "startstop")
        print(f"screenshot: {a.screenshot}")

    # A link opens its world paused at its step.
    link = "?seed=99&steps=300&agents=500&cell-size=2&threshold=60&selection=hill&wiggle=10"
    d.get(url + link)
    wait(d, "return document.body.dataset.opened === '300'", what="the link's world")
    time.sleep(0.3)
    want_png, _ = native_run(a.native, ["--seed", "99", "--steps", "300", "--agents", "500", "--cell-size", "2",
                                        "--threshold", "60", "--selection", "hill", "--wiggle", "10"], tmp)
    _, _, got = canvas_rgb(d)
    check(got == png_rgb(want_png)[2] and steps_shown(d) == 300,
          "a link opens at its step with the runner's picture")
    check(d.find_element(By.ID, "startstop").text == "start", "a link's world is paused")
    check(d.find_element(By.ID, "agents").get_attribute("value") == "500" and
          d.find_element(By.ID, "threshold").get_attribute("value") == "60", "a link's values fill the controls")
    click(d, "copylink")
    wait(d, "return document.getElementById('linknote').textContent !== ''", what="copy link")
    copied = d.find_element(By.ID, "link").get_attribute("value")
    check("seed=99" in copied and "steps=300" in copied and "cell-size=2" in copied and "selection=hill" in copied,
          f"copy link gives the world's link ({copied})")
    check("Painting" not in d.find_element(By.ID, "linknote").text, "an unpainted world's link says nothing of painting")
    # The copied link opens the same world at the same step.
    d.get(copied)
    wait(d, "return document.body.dataset.opened === '300'", what="the copied link's world")
    shown = d.execute_script("""return ['agents', 'cellsize', 'threshold', 'wiggle', 'seed']
      .map((id) => document.getElementById(id).value)
      .concat([document.querySelector('input[name=selection]:checked').value]);""")
    check(shown == ["500", "2", "60", "10", "99", "hill"], f"the copied link opens the world it was copied from ({shown})")

    d.get(url + "?seed=5&cell-size=12")
    wait(d, "return !document.getElementById('message').hidden", what="the bad link's message")
    msg = d.find_element(By.ID, "message").text
    check("--cell-size: '12' is not accepted; it takes a whole number from 1 to 10" in msg,
          f"a bad link is refused with the runner's message ({msg})")
    wait(d, "return document.getElementById('steps').textContent !== '0'", what="the default world")
    check(d.find_element(By.ID, "cellsize").get_attribute("value") == "4", "a bad link changes no entry")

    measures_chart(d, url, a, tmp, downloads)

    # A phone's screen: one column, nothing to scroll sideways.
    d.set_window_size(390, 844)
    time.sleep(0.3)
    over = d.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
    check(over <= 0, f"on a phone-sized window nothing sticks out ({over} px)")
    d.set_window_size(1100, 900)

    # The about link opens the manual served beside the page.
    href = d.find_element(By.ID, "about").get_attribute("href")
    d.get(href)
    check(d.title.startswith("Torvella") and d.find_elements(By.CSS_SELECTOR, 'a[href="reference/options.html"]'),
          f"the about link ({href}) opens the manual ({d.title})")


def measures_chart(d, url, a, tmp, downloads):
    """The chart after a flat-out run of the default world from seed 7."""
    d.get(url + "?seed=7&steps=0")
    wait(d, "return document.body.dataset.opened === '0'", what="the world of seed 7")
    d.find_element(By.ID, "speed").send_keys(Keys.END)
    click(d, "startstop")
    time.sleep(3)
    stop_run(d)
    steps = steps_shown(d)
    last = steps - 1
    _, want_csv = native_run(a.native, ["--seed", "7", "--steps", str(steps)], tmp)
    rows = want_csv.decode().splitlines()[1:]
    d.execute_script("document.getElementById('chart').scrollIntoView()")
    settles(d, f"const r = document.getElementById('chartreadout');"
               f"return r && r.textContent.startsWith('step {last}:')")

    # Every measure across a good part of its own panel, not flat on an edge.
    width, _, rgba, layout = chart_pixels(d)
    for m, name in enumerate(["marked", "trails", "largest trail", "agents on trails", "total chemical"]):
        spanned, height = colour_rows(width, rgba, layout, m)
        check(height > 0 and spanned >= height * 0.3,
              f"after {steps} steps flat out the chart draws {name} across its panel ({spanned} of {height} rows)")
    check(readout(d) == csv_readout(rows, last, False),
          f"the chart's text gives the last step's measures, the runner's ({readout(d)})")

    before = set(os.listdir(downloads))
    click(d, "savecsv")
    name, data = saved(downloads, ".csv", before)
    check(data == want_csv, f"after {steps} steps flat out save series gives the runner's --csv byte for byte ({name})")

    # What is on screen, saved as PNG.
    before = set(os.listdir(downloads))
    width, height, rgba, _ = chart_pixels(d)
    click(d, "savechart")
    name, data = saved(downloads, ".png", before)
    pw, ph, bpp, png_rows = png_pixels(data)
    on_screen = [rgba[4 * width * y:4 * width * (y + 1)] for y in range(height)]
    if bpp == 3:
        on_screen = [bytes(b for i, b in enumerate(r) if i % 4 != 3) for r in on_screen]
    check((pw, ph) == (width, height) and png_rows == on_screen,
          f"save chart gives the chart on screen as PNG ({name}, {pw}x{ph})")

    # The cursor: under the pointer, and by keys; the values are the runner's.
    chart = d.find_element(By.ID, "chart")
    x = (layout["left"] + layout["right"]) // 2 - chart.size["width"] // 2
    ActionChains(d).move_to_element_with_offset(chart, x, 0).perform()
    text = wait(d, "const t = document.getElementById('chartreadout').textContent;"
                   "return t.startsWith('cursor at step') && t;", what="the cursor under the pointer")
    at = int(text.split()[3].rstrip(":"))
    check(0 < at < last and text == csv_readout(rows, at, True),
          f"the pointer on the chart reads the runner's measures at a step ({text})")
    ActionChains(d).move_to_element(d.find_element(By.ID, "savechart")).perform()
    wait(d, f"return document.getElementById('chartreadout').textContent.startsWith('step {last}:')",
         what="the cursor gone")
    d.execute_script("document.getElementById('chart').focus()")
    for keys, step in [(Keys.END, last), (Keys.LEFT, last - 1), (Keys.HOME, 0), (Keys.RIGHT, 1)]:
        chart.send_keys(keys)
        wait(d, f"return document.getElementById('chartreadout').textContent.startsWith('cursor at step {step}:')",
             what=f"the cursor at step {step}")
        check(readout(d) == csv_readout(rows, step, True), f"keys move the cursor to step {step} with its measures")

    # The last N steps, zooming by keys, and the whole run again.
    shown = lambda: json.loads(d.find_element(By.ID, "chart").get_attribute("data-layout"))
    field = d.find_element(By.ID, "chartlast")
    field.clear()
    field.send_keys("100")
    click(d, "chartlastshow")
    check(shows_steps(d, f"l.to === {last} && l.to - l.from === 99"),
          f"show last 100 shows the last 100 steps ({shown()})")
    chart.send_keys(Keys.END)
    chart.send_keys("+")
    check(shows_steps(d, f"l.to === {last} && Math.abs(l.to - l.from - 49.5) < 1e-6"),
          f"+ halves the steps shown about the cursor at the last step ({shown()})")
    click(d, "chartwhole")
    check(shows_steps(d, f"l.from === 0 && l.to === {last}"), f"whole run shows steps 0 to {last} ({shown()})")

    # A measure switched off loses its panel; the rest share the height.
    box = d.find_element(By.CSS_SELECTOR, "#chartmeasures input[data-measure='4']")
    box.click()
    off = settles(d, "return JSON.parse(document.getElementById('chart').dataset.layout).areas[4] === null")
    width, _, rgba, layout = chart_pixels(d)
    check(off and colour_rows(width, rgba, layout, 0)[1] > 0 and
          all(colour_rows(width, rgba, layout, m)[0] >= colour_rows(width, rgba, layout, m)[1] * 0.3
              for m in range(4)), "with total chemical off the other four still fill their panels")
    box.click()



def message(d):
    return d.execute_script("const m = document.getElementById('message'); return m.hidden ? '' : m.textContent;")


def open_page(d, url, query=""):
    d.get(url + query)
    wait(d, "return document.body.dataset.ready === 'true'", what="the page's worker")


def text(d, element_id):
    return d.find_element(By.ID, element_id).text


def memory_and_failures(d, url, page):
    # The world the page could not hold: refused before it is built, with
    # its size and need, and the default world runs.
    open_page(d, url, "?seed=1&steps=5&width=8192&height=8192&cell-size=1")
    wait(d, "return !document.getElementById('message').hidden", what="the refusal")
    said = message(d)
    check(said.startswith("This link cannot be opened: a world of 8192 x 8192 pixels in cells of 1 with 100 agents "
                          "needs about ") and "GB of memory, more than the 2.0 GB a page can hold" in said,
          f"a world past the page's memory is refused with its size and need ({said})")
    wait(d, "return Number(document.getElementById('steps').textContent) > 0", what="the default world")
    check(d.find_element(By.ID, "cellsize").get_attribute("value") == "4" and text(d, "startstop") == "stop",
          "after that refusal the default world runs with the entries as they were")

    # A worker that fails for real (an uncaught error in it): the page says
    # so, replaces it, and a new set-up works. Only the world's workers are
    # kept (the page also starts a sweep's).
    added = d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
      window.__workers = [];
      const Plain = window.Worker;
      window.Worker = class extends Plain {
        constructor(...a) { super(...a); if (/(^|\\/)worker\\.js$/.test(String(a[0]))) window.__workers.push(this); }
      };"""})
    open_page(d, url)
    wait(d, "return Number(document.getElementById('steps').textContent) > 0", what="the default world")
    d.execute_script("window.__workers[window.__workers.length - 1].postMessage({type: 'parse', id: 1, pairs: [[1]]})")
    wait(d, "return !document.getElementById('message').hidden", what="the failure's message")
    said = message(d)
    check(said.startswith("The world stopped and cannot go on") and "new Setup" in said and
          text(d, "startstop") == "start", f"a failing worker is told, and the run shown stopped ({said})")
    seed = d.find_element(By.ID, "seed")
    seed.clear()
    seed.send_keys("5")
    click(d, "setup")
    wait(d, "return document.getElementById('seedinuse').textContent === '5' && "
            "document.getElementById('steps').textContent === '0'", what="a world after the failure")
    click(d, "onestep")
    wait(d, "return document.getElementById('steps').textContent === '1'", what="a step after the failure")
    check(d.execute_script("return window.__workers.length") == 2 and message(d) == "",
          "after a failure a new set-up builds a world in a new worker, and it steps")
    d.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": added["identifier"]})

    # Read from a file, the page says how to serve it, and claims no run.
    d.get("file://" + os.path.abspath(os.path.join(page, "index.html")))
    wait(d, "return !document.getElementById('message').hidden", what="the file's message")
    said = message(d)
    check("bash scripts/web.sh" in said and text(d, "startstop") == "start",
          f"from a file the page says how to serve it ({said})")


def reaching_a_link(d, url):
    far = "?seed=1&steps=300000&cell-size=1&agents=1000"
    # A new set-up while the link's world is reached: the new world stays
    # at its start.
    open_page(d, url, far)
    wait(d, "return Number(document.getElementById('steps').textContent) > 0", what="the link's world on its way")
    shown = text(d, "reached")
    check(shown.startswith("step ") and shown.endswith(" of 300000") and text(d, "startstop") == "stop",
          f"while a link's world is reached the page shows how far ({shown})")
    for field, value in [("cellsize", "4"), ("agents", "100"), ("seed", "7")]:
        e = d.find_element(By.ID, field)
        e.clear()
        e.send_keys(value)
    click(d, "setup")
    wait(d, "return document.getElementById('seedinuse').textContent === '7'", what="the new world")
    time.sleep(1.5)
    check(steps_shown(d) == 0 and text(d, "startstop") == "start" and text(d, "reached") == "stopped",
          f"a new set-up gives the link's step up: the new world waits at step {steps_shown(d)}")

    def press_while_reaching(button):
        """Opens the far link, presses `button` while its world is on its
        way, and gives the step the reaching ended at (as the page tells
        it) and the step shown half a second later; a second on, it checks."""
        open_page(d, url, far)
        wait(d, "return Number(document.getElementById('steps').textContent) > 0", what="the link's world on its way")
        click(d, button)
        wait(d, "return document.body.dataset.opened !== undefined", what="the reaching to end")
        time.sleep(0.5)
        opened = d.execute_script("return document.body.dataset.opened")
        at = steps_shown(d)
        time.sleep(1.0)
        return opened, at

    # Stop while reaching: it ends there, and stays.
    opened, at = press_while_reaching("startstop")
    check(0 < at < 300000 and steps_shown(d) == at and str(at) == opened and text(d, "startstop") == "start"
          and text(d, "reached") == "stopped",
          f"stop while a link's world is reached ends it there (step {at}) and it stays")

    # One step while reaching: it ends there and steps once.
    opened = int(press_while_reaching("onestep")[0])
    check(steps_shown(d) == opened + 1 and text(d, "startstop") == "start",
          f"one step while a link's world is reached ends it there and steps once ({opened} then {steps_shown(d)})")


def paced_stop(d, url):
    # 100,000 agents at 1000 steps a second: each step (with its measures)
    # takes tens of milliseconds, and a turn of the run still ends within a
    # few.
    open_page(d, url, "?seed=3&steps=1&agents=100000")
    wait(d, "return document.body.dataset.opened === '1'", what="the crowded world", timeout=120)
    check(d.find_element(By.ID, "speedvalue").text == "1000 / s", "the page runs at 1000 steps a second")
    click(d, "startstop")
    time.sleep(3)
    d.execute_script("""
      window.__changes = [];
      new MutationObserver(() => window.__changes.push(performance.now()))
        .observe(document.getElementById('steps'), {childList: true, characterData: true, subtree: true});
      document.getElementById('startstop').addEventListener('click',
        (e) => { window.__clicked = e.timeStamp; }, {once: true});""")
    before = steps_shown(d)
    click(d, "startstop")
    time.sleep(2.5)
    clicked, changes = d.execute_script("return [window.__clicked, window.__changes]")
    last = max(changes + [clicked]) - clicked
    check(before > 1 and last < 100,
          f"at a steady pace a world of slow steps stops within 100 ms of the click (last change {last:.1f} ms "
          f"after it, at step {steps_shown(d)})")


def smaller_promises(d, url):
    # Agents: 0 gives a world of none; below 0 is refused.
    open_page(d, url, "?seed=4&steps=3&agents=0")
    wait(d, "return document.body.dataset.opened === '3'", what="a world of no agents")
    check(d.find_element(By.ID, "agents").get_attribute("value") == "0" and message(d) == "",
          "a link's agents=0 opens a world of none")
    for query, said in [("?seed=4&steps=3&agents=-5", "--agents: '-5' is not accepted"),
                        ("?seed=1%0Aagents=7", "--seed: '1\\x0aagents=7' is not accepted")]:
        open_page(d, url, query)
        wait(d, "return !document.getElementById('message').hidden", what="the refusal")
        check(message(d).startswith("This link cannot be opened: " + said) and
              d.find_element(By.ID, "agents").get_attribute("value") == "100",
              f"{query} is refused and changes no entry ({message(d)})")

    # A long word in the message breaks rather than widen the page.
    open_page(d, url, "?seed=" + "9" * 3000)
    wait(d, "return !document.getElementById('message').hidden", what="the long seed's refusal")
    over = d.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
    check(over <= 0, f"a 3,000-digit seed's message wraps ({over} px wider than the window)")

    # A link's drawing size is shown and can be reset; Enter sets up.
    open_page(d, url, "?seed=2&steps=10&width=333&height=211")
    wait(d, "return document.body.dataset.opened === '10'", what="the link's world")
    check(text(d, "drawingsize") == "333 × 211" and d.find_element(By.ID, "resetsize").is_displayed(),
          f"a link's drawing size is shown with a way back ({text(d, 'drawingsize')})")
    click(d, "resetsize")
    seed = d.find_element(By.ID, "seed")
    seed.clear()
    seed.send_keys("321" + Keys.ENTER)
    wait(d, "return document.getElementById('seedinuse').textContent === '321'", what="Enter to set up")
    wait(d, "return document.getElementById('world').width === 404", what="the default size")
    check(d.execute_script("return document.getElementById('world').height") == 404 and
          text(d, "drawingsize") == "404 × 404" and not d.find_element(By.ID, "resetsize").is_displayed(),
          "Enter in the seed entry sets up, at the drawing size reset to 404 x 404")

    # The steps a second from the first frame; the button's word.
    d.execute_script("const s = document.getElementById('speed'); s.value = '0'; s.dispatchEvent(new Event('input'));")
    button = d.find_element(By.ID, "startstop")
    check(button.text == "start" and button.get_attribute("aria-pressed") is None,
          "stopped, the button says start and claims no pressed state")
    click(d, "startstop")
    wait(d, "return document.getElementById('steps').textContent !== '0'", what="the first step at 1 / s")
    time.sleep(0.3)
    check(text(d, "reached").endswith("steps/s") and button.text == "stop" and
          button.get_attribute("aria-pressed") is None,
          f"from the first frame the steps a second show ({text(d, 'reached')}), and the button says stop")
    click(d, "startstop")

    # A finger on the picture scrolls, unless painting by touch is on.
    touch = lambda: d.execute_script("return getComputedStyle(document.getElementById('world')).touchAction")
    # pan-x pan-y pinch-zoom, which Chromium calls manipulation.
    check(touch() in ("manipulation", "pan-x pan-y pinch-zoom"),
          f"a finger on the picture scrolls the page (touch-action {touch()})")
    row = 101
    cells = [(round(x / 4), round(row / 4)) for x in range(100, 301, 4)]
    dark = lambda rgb: sum(1 for c, r in cells if max(pixel(rgb, 404, 4 * c + 1, 4 * r + 1)) <= 1)
    results = []
    for on in (False, True):
        if d.find_element(By.ID, "touchpaint").is_selected() != on:
            click(d, "touchpaint")
        drag(d, [(x, row) for x in range(100, 301, 4)], touch=True)
        click(d, "onestep")
        time.sleep(0.4)
        results.append(dark(canvas_rgb(d)[2]))
    check(touch() == "none" and results[0] <= len(cells) // 10 and results[1] >= len(cells) * 9 // 10,
          f"a finger paints only with painting by touch on ({results[0]} then {results[1]} of {len(cells)} cells)")


def api(d, script, *args):
    """Awaits a script's promise on the page: its value, or {'error': message}."""
    d.set_script_timeout(120)
    return d.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const bytes = (a) => { let s = ''; for (let i = 0; i < a.length; i += 0x8000)
        s += String.fromCharCode.apply(null, a.subarray(i, i + 0x8000)); return btoa(s); };
      (async (...args) => { """ + script + """ })(...arguments).then(done, (e) => done({error: e.message}));""",
                                  *args)


def module_api(d, url, native, tmp):
    open_page(d, url)
    # One run, as the runner makes it, byte for byte.
    options = {"seed": 3, "steps": 300, "cell-size": 2}
    r = api(d, "const r = await torvella.run(args[0]); return {png: bytes(r.png), csv: r.csv};", options)
    png, csv = native_run(native, ["--seed", "3", "--steps", "300", "--cell-size", "2"], tmp)
    check("png" in r and base64.b64decode(r["png"]) == png and r["csv"].encode() == csv,
          f"torvella.run({options}) gives the runner's --png and --csv bytes ({len(png)} and {len(csv)} bytes)"
          + (f" ({r['error']})" if "error" in r else ""))

    # A world stepped by hand: what it reads agrees with its own series.
    r = api(d, """
      const w = await torvella.world({seed: 8, agents: 50, 'cell-size': 5, centres: 'one', selection: 'hill'});
      await w.step(30);
      const s = await w.step(10);
      const [m, chem, ag, csv] = [await w.measures(), await w.chemical(), await w.agents(), await w.csv()];
      w.close();
      let total = 0;
      for (const v of chem) total += v;
      const inside = [...ag.column].every((c, i) => c >= 0 && c < w.columns && ag.row[i] >= 0 && ag.row[i] < w.rows);
      return {s, columns: w.columns, rows: w.rows, names: Object.keys(m), marked: [...m.marked],
              last: Object.values(m).map((c) => c[c.length - 1]), chem: chem.length, total, agents: ag.column.length,
              inside, csv};""")
    if "error" in r:
        check(False, f"a world of the module steps and reads ({r['error']})")
        return
    rows = [line.split(",") for line in r["csv"].strip().split("\n")]
    check(r["names"] == rows[0] and r["marked"] == [float(x[1]) for x in rows[1:]] and
          r["last"] == [float(x) for x in rows[-1]] and r["s"] == {"step": 40, "marked": int(rows[-1][1])},
          f"a world's measures are its series' columns, row for row ({r['names']}, {len(r['marked'])} rows, {r['s']})")
    check(r["columns"] == r["rows"] == 81 and r["chem"] == 81 * 81 and r["total"] == float(rows[-1][5]),
          f"its chemical is one level a cell summing to the series' total chemical ({r['chem']}, {r['total']})")
    check(r["agents"] == 50 and r["inside"], f"its agents are 50, each on a cell of the grid ({r['agents']})")

    # A bad option: the runner's message.
    for call, said in [("run({seed: 1, 'cell-size': 11})",
                        "--cell-size: '11' is not accepted; it takes a whole number from 1 to 10"),
                       ("sensed(200)", "--threshold: '200' is not accepted; it takes a whole number from 0 to 180")]:
        r = api(d, f"return await torvella.{call};")
        check(isinstance(r, dict) and r.get("error") == said, f"torvella.{call} is refused with the runner's message ({r})")


def about_the_model(d, url):
    open_page(d, url)
    check(not d.find_element(By.ID, "aboutmodel").is_displayed(), "the about-the-model panel starts closed")
    click(d, "aboutmodelbutton")
    check(d.find_element(By.ID, "aboutmodel").is_displayed() and
          d.find_element(By.ID, "aboutmodelbutton").get_attribute("aria-expanded") == "true",
          "its button opens it")
    # The cell ahead at 0; at 180 only the cell behind, which only the
    # model's own rounding of the window gives.
    for threshold, cells in [(0, [[1, 0]]), (180, [[-1, 0]]), (25, None)]:
        d.execute_script("const t = document.getElementById('threshold'); t.value = arguments[0];"
                         "t.dispatchEvent(new Event('input'));", threshold)
        want = cells or api(d, "return await torvella.sensed(25, 0);")
        try:
            shown = wait(d, f"const c = document.getElementById('sensed0');"
                         f"return c.dataset.sensed === '{json.dumps(want, separators=(',', ':'))}' && "
                         f"c.getAttribute('aria-label');", 10, "the sensed cells")
        except TimeoutError:
            shown = d.execute_script("return document.getElementById('sensed0').dataset.sensed")
        # A corner of the cell ahead, clear of the walker and its heading line.
        ahead = d.execute_script("return [...document.getElementById('sensed0').getContext('2d')"
                                 ".getImageData(84, 34, 1, 1).data]")
        check(isinstance(shown, str) and shown.startswith("a walker heading 0°") and
              (max(ahead[:3]) < 128) == ([1, 0] in want),
              f"at threshold {threshold} the picture shows the cells the model senses ({want}: {shown}, ahead {ahead})")
    # The sliders span the ranges of the engine's parameter table.
    table = {p["option"]: p for p in api(d, "return await torvella.parameters();")}
    spans = d.execute_script("""return ['threshold', 'wiggle'].map((id) =>
      [document.getElementById(id).min, document.getElementById(id).max]);""")
    check(spans == [[str(table[o]["low"]), str(table[o]["high"])] for o in ("threshold", "wiggle")],
          f"the sliders span the parameters' ranges ({spans})")
    label = d.execute_script("return document.getElementById('cellsize').closest('label').textContent.trim()")
    check(label == f"cell size, {table['cell-size']['range']}" and "to" in table["cell-size"]["range"],
          f"the cell size's label shows the range the table writes ({label!r})")
    titles = d.execute_script("""return ['threshold', 'wiggle', 'selroulette', 'selhill', 'agents', 'cellsize',
      'width', 'height', 'tencentres', 'seed'].map((id) => [id, document.getElementById(id).title]);""")
    check(all(t for _, t in titles) and "a whole number from 0 to 180; 25 unless set" in dict(titles)["threshold"],
          f"every control that sets a parameter has a help text with its range ({titles[0][1]!r})")
    # And every other control of the world, the picture and the chart.
    bare = d.execute_script("""return [...document.querySelectorAll('button, input, select, textarea')]
      .filter((e) => !e.closest('#sweeppanel') && !(e.title || (e.closest('label') || {}).title))
      .map((e) => e.id || e.type);""")
    check(not bare, f"every control has a help text ({bare})")
    help_text = text(d, "aboutmodel")
    check(all(w in help_text for w in ["marked", "largest trail", "agents on trails", "roulette", "wiggle threshold"]),
          "the panel says what the parameters and the measures mean")
    click(d, "aboutclose")
    check(not d.find_element(By.ID, "aboutmodel").is_displayed() and
          d.find_element(By.ID, "aboutmodelbutton").get_attribute("aria-expanded") == "false",
          "its close button closes it")


def size_zoom_embed_dark(d, url):
    # Width and height from a link, into their entries and the world.
    open_page(d, url, "?seed=2&steps=10&width=333&height=211&cell-size=3")
    wait(d, "return document.body.dataset.opened === '10' && document.getElementById('steps').textContent === '10'",
         what="the link's world")
    entry = lambda i: d.find_element(By.ID, i).get_attribute("value")
    # The world's frame follows the word that it is open.
    try:
        wait(d, "const c = document.getElementById('world'); return c.width === 333 && c.height === 211;", 5,
             "the link's picture")
    except TimeoutError:
        pass
    size = d.execute_script("const c = document.getElementById('world'); return [c.width, c.height];")
    check(entry("width") == "333" and entry("height") == "211" and size == [333, 211],
          f"a link's width and height fill their entries and size the world ({entry('width')}, {entry('height')}, {size})")
    # Typed: a bad one is refused as the runner refuses it; a good one builds.
    for value, said in [("0", "--width: '0' is not accepted; it takes a whole number from 1 to 8192"),
                        ("9000", "--width: '9000' is not accepted; it takes a whole number from 1 to 8192")]:
        field = d.find_element(By.ID, "width")
        field.clear()
        field.send_keys(value + Keys.ENTER)
        wait(d, "return !document.getElementById('message').hidden", what="the refusal")
        check(message(d) == said and d.execute_script("return document.getElementById('world').width") == 333,
              f"width {value} is refused with the runner's message, the world kept ({message(d)})")
    field = d.find_element(By.ID, "width")
    field.clear()
    field.send_keys("150" + Keys.ENTER)
    wait(d, "return document.getElementById('world').width === 150", what="the new width")
    check(d.execute_script("return document.getElementById('world').height") == 211 and message(d) == "",
          "a width typed and Enter builds a world that wide")

    # Fit: the largest whole zoom at which the picture shows whole beside
    # the controls and within the window's height; one step more does not.
    zoom = lambda: d.execute_script("""const c = document.getElementById('world');
      const f = document.getElementById('worldframe');
      return [Number(c.dataset.zoom), c.clientWidth, c.clientHeight,
              f.scrollWidth > f.clientWidth || f.scrollHeight > f.clientHeight || c.offsetHeight > window.innerHeight
              || document.documentElement.scrollWidth > window.innerWidth];""")
    z, w, h, cut = zoom()
    check(z == int(z) and z >= 2 and w == 150 * z and h == 211 * z and not cut,
          f"the picture fills its room at a whole zoom, all of it shown ({z}: {w} x {h})")
    click(d, "zoomin")
    z2, w2, _, cut2 = zoom()
    check(z2 == z + 1 and w2 == 150 * z2 and cut2,
          f"zoom in takes the next whole step, past the room ({z} to {z2}, {w2} px, cut {cut2})")
    click(d, "zoomfit")
    check(zoom()[0] == z, "fit goes back to the fitting zoom")

    # Every control a target of at least 24 px (a radio or check box within
    # its label).
    small = d.execute_script("""
      const out = [];
      for (const e of document.querySelectorAll('button, input, select, textarea')) {
        const r = e.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue;
        if (r.width < 24 || r.height < 24) out.push(`${e.id || e.type} ${r.width}x${r.height}`);
      }
      return out;""")
    check(not small, f"every control is at least 24 x 24 px ({small})")

    # Embedded: the picture, the run controls and the chart only.
    open_page(d, url, "?embed=1")
    wait(d, "return Number(document.getElementById('steps').textContent) > 0", what="the embedded page running")
    shown = d.execute_script("""return ['world', 'startstop', 'speed', 'chart', 'aboutmodelbutton', 'setup', 'agents',
      'threshold', 'savepng'].map((id) => document.getElementById(id).checkVisibility());""")
    check(shown == [True] * 4 + [False] * 5, f"?embed=1 shows the picture, run controls and chart, nothing else ({shown})")

    # Dark mode follows the desktop.
    backgrounds = []
    for scheme in ("dark", "light"):
        d.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        backgrounds.append(d.execute_script("return [getComputedStyle(document.documentElement).backgroundColor, "
                                            "getComputedStyle(document.querySelector('.group')).color];"))
    d.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
    lum = lambda c: sum(int(v) for v in c[c.index("(") + 1:c.index(")")].split(",")[:3])
    check(lum(backgrounds[0][0]) < 150 and lum(backgrounds[0][1]) > 450 and lum(backgrounds[1][0]) > 600,
          f"a dark desktop gets light text on dark, a light one the light page ({backgrounds})")


def offline(d, page):
    # A server of its own, to be stopped: the page's origin is its port.
    with serve(page) as there:
        open_page(d, there, "?seed=5&steps=20")
        wait(d, "return document.body.dataset.opened === '20' && navigator.serviceWorker.controller !== null",
             what="the service worker")
        errors = d.execute_cdp_cmd("Page.getInstallabilityErrors", {}).get("installabilityErrors")
        manifest = d.execute_cdp_cmd("Page.getAppManifest", {})
        check(errors == [] and not manifest.get("errors"), f"the page can be installed ({errors}, {manifest.get('errors')})")
    try:
        socket.create_connection(("127.0.0.1", int(there.rstrip("/").rsplit(":", 1)[1])), timeout=2).close()
        gone = "answered"
    except OSError:
        gone = "gone"
    d.get(there + "?seed=5&steps=20")
    try:
        wait(d, "return document.body.dataset.ready === 'true' && document.body.dataset.opened === '20'", 20,
             "the page without its server")
        opened = True
    except TimeoutError:
        opened = False
    if opened:
        click(d, "startstop")
        wait(d, "return Number(document.getElementById('steps').textContent) > 40", 20, "steps")
        stop_run(d)
    check(gone == "gone" and opened and steps_shown(d) > 40,
          f"with its server gone ({gone}) the page opens from its kept copy at the link's step and runs")


def without_wall_seconds(text):
    """A results file's rows as lists of fields, wall_seconds (each runner's own time) left out."""
    rows = [line.split(",") for line in text.splitlines()]
    at = rows[0].index("wall_seconds")
    return [r[:at] + r[at + 1:] for r in rows]


def native_results(native, args, tmp):
    path = os.path.join(tmp, "native-results.csv")
    subprocess.run([native, *args, "--results", path], check=True, stderr=subprocess.DEVNULL)
    with open(path, encoding="utf-8") as f:
        return f.read()


def sweeps(d, url, a, tmp, downloads):
    # A link fills the panel in and opens it, and runs nothing.
    link = "sweep=threshold=0:180:90&sweep=selection=roulette,hill&runs=2&steps=300&seed=1&agents=50"
    d.get(url + "?" + link)
    wait(d, "return document.body.dataset.ready === 'true'", what="the page")
    shown = d.execute_script("""const $ = (id) => document.getElementById(id);
      return [$('sweeppanel').open, $('sweepaxes').value, $('sweepruns').value, $('sweepsteps').value,
              $('sweepseed').value, $('sweepfixed').value, $('sweeptable').rows.length, $('sweepsave').disabled];""")
    check(shown == [True, "threshold=0:180:90\nselection=roulette,hill", "2", "300", "1", "agents=50", 0, True],
          f"a sweep link opens the panel filled in and not run ({shown})")
    check(d.execute_script("return document.getElementById('sweepaxes') !== null && "
                           "document.getElementById('message').hidden"), "a sweep link is no world's link")

    native = without_wall_seconds(native_results(a.native, [
        "--seed", "1", "--steps", "300", "--agents", "50", "--sweep", "threshold=0:180:90",
        "--sweep", "selection=roulette,hill", "--runs", "2"], tmp))
    click(d, "sweeprun")
    wait(d, "return !document.getElementById('sweepsave').disabled", timeout=120, what="the sweep")
    table = d.execute_script("""return [...document.getElementById('sweeptable').rows]
      .map((r) => [...r.cells].map((c) => c.textContent));""")
    check(table == native, f"the panel's table is the runner's results for the sweep, wall time aside "
                           f"({len(table) - 1} rows, {len(native) - 1} expected)")
    before = set(os.listdir(downloads))
    click(d, "sweepsave")
    name, data = saved(downloads, ".csv", before)
    check(without_wall_seconds(data.decode()) == native, f"the saved results {name} are the runner's, wall time aside")
    plotted = d.execute_script("""const c = document.getElementById('sweepplot');
      const p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let ink = 0; for (let i = 3; i < p.length; i += 4) ink += p[i] > 0; return ink;""")
    check(plotted > 1000, f"the plot is drawn ({plotted} pixels)")

    # The script's sweep: the runner's results file for the same options,
    # the run rules and a second axis too.
    for options, args in [
        ("{seed: 3, steps: 300, sweep: ['threshold=0:180:90'], runs: 2}",
         ["--seed", "3", "--steps", "300", "--sweep", "threshold=0:180:90", "--runs", "2"]),
        ("{seed: 4294967295, steps: 400, sweep: ['wiggle=0,90', 'centres=one,ten'], 'average-from': 100, "
         "'stop-when-frozen': 30, 'record-every': 7, agents: 20, 'cell-size': 6}",
         ["--seed", "4294967295", "--steps", "400", "--sweep", "wiggle=0,90", "--sweep", "centres=one,ten",
          "--average-from", "100", "--stop-when-frozen", "30", "--record-every", "7", "--agents", "20",
          "--cell-size", "6"]),
    ]:
        answer = d.execute_async_script(f"""const done = arguments[arguments.length - 1];
          torvella.sweep({options}).then(done, (e) => done('refused: ' + e.message));""")
        native = without_wall_seconds(native_results(a.native, args, tmp))
        check(answer.startswith("run,") and without_wall_seconds(answer) == native,
              f"torvella.sweep({options}) gives the runner's results file, wall time aside ({answer[:40]!r})")
    refused = d.execute_async_script("""const done = arguments[arguments.length - 1];
      torvella.sweep({steps: 300, sweep: ['threshold=0:180:90']}).then(() => done('ran'), (e) => done(e.message));""")
    check("a sweep needs --seed" in refused, f"a sweep without a seed is refused as the runner refuses it ({refused})")

    # Cancel ends a long sweep, and the panel can run again.
    d.execute_script("document.getElementById('sweepsteps').value = '200000';")
    click(d, "sweeprun")
    wait(d, "return !document.getElementById('sweepcancel').disabled", what="the sweep to start")
    click(d, "sweepcancel")
    wait(d, "return !document.getElementById('sweeprun').disabled", timeout=5, what="the cancel")
    check("cancelled" in text(d, "sweepstatus"), f"cancel stops the sweep ({text(d, 'sweepstatus')})")

    # The engine is fetched once for the page, however many workers run it:
    # the world's, the measures', and a sweep's on every core.
    d.execute_async_script("navigator.serviceWorker.ready.then(() => arguments[arguments.length - 1]())")
    d.execute_cdp_cmd("Network.clearBrowserCache", {})
    QuietHandler.counting = True
    QuietHandler.asked.clear()
    try:
        d.get(url)
        wait(d, "return document.body.dataset.ready === 'true'", what="the page")
        d.execute_async_script("""const done = arguments[arguments.length - 1];
          torvella.sweep({seed: 1, steps: 50, sweep: ['threshold=0:180:30']}).then(done, done);""")
    finally:
        QuietHandler.counting = False
    fetched = QuietHandler.asked.get("/torvella.wasm", 0)
    check(fetched == 1, f"the page and a sweep fetch the engine once ({fetched} times)")


def replayed_measures(d, url, downloads):
    """The series of a world whose controls changed and that was painted
    between steps holds, for every step, the marked count the page showed
    after that step: the measures follow every change the world went
    through, at the step it came."""
    d.get(url + "?seed=2024&steps=0")
    wait(d, "return document.body.dataset.opened === '0'", what="the world")
    shown = []

    def one_step():
        before = steps_shown(d)
        click(d, "onestep")
        wait(d, f"return document.getElementById('steps').textContent === '{before + 1}'", what="a step")
        shown.append(int(text(d, "marked")))

    for _ in range(6):
        one_step()
    d.execute_script("""const t = document.getElementById('threshold');
      t.value = '120'; t.dispatchEvent(new Event('input')); t.dispatchEvent(new Event('change'));
      document.querySelector('input[value="hill"]').click();""")
    for _ in range(6):
        one_step()
    drag(d, [(x, 150) for x in range(60, 341, 4)])
    for _ in range(4):
        one_step()
    click(d, "rubout")
    drag(d, [(x, 150) for x in range(60, 201, 4)])
    click(d, "rubout")
    for _ in range(4):
        one_step()
    before = set(os.listdir(downloads))
    click(d, "savecsv")
    _, data = saved(downloads, ".csv", before)
    marked = [int(line.split(",")[1]) for line in data.decode().splitlines()[1:]]
    check(marked == shown, f"the series of a changed and painted world is the marked count shown after every step "
                           f"({marked[-4:]} against {shown[-4:]})")


if __name__ == "__main__":
    sys.exit(main())

