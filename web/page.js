// The page: controls, the picture and the chart. The world itself runs in
// worker.js, driven through the engine of torvella.mjs; this thread only
// sends commands and shows frames, so it is free to answer the user at any
// speed of the run.
import * as torvella from './torvella.mjs';
import { explainParameters, optionOf, showSensing } from './about.js';
import { busy, sweeping, warm } from './sweep.js';

// The same API the module gives a course page, for the console and tests.
window.torvella = torvella;

(() => {
  const $ = (id) => document.getElementById(id);
  // The window's speeds, slow to flat out (0).
  const RATES = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 0];
  const DEFAULT_SIZE = 404;

  const canvas = $('world');
  const ctx = canvas.getContext('2d');

  let engine = null;    // the torvella.Engine running the world on screen
  let running = false;
  let world = null;     // {id, seed, width, height, agents, cellSize, tenCentres} on screen
  let setupId = 0;      // the last world asked for; frames of older ones are dropped
  const setups = new Map();  // id -> {world, resolve} of a set-up not yet answered
  let frame = null;     // the newest frame not yet shown
  let drawing = false;  // an animation frame is booked
  let lastStep = 0;
  let lastFrameInfo = null;
  let reached = [];     // [time, step] since the run started, the last two seconds
  let opening = false;  // a link's world is being run to its step
  // The drawing size of the next set-up, as its entries hold it.
  const entrySize = () => ({ width: $('width').value.trim(), height: $('height').value.trim() });

  // --- messages -----------------------------------------------------------
  function say(text) {
    const m = $('message');
    m.textContent = text;
    m.hidden = !text;
  }

  function send(message) {
    if (engine) engine.send(message);
  }

  let parseId = 0;
  const parses = new Map();
  // Checks [name, value] pairs with the runner's own option rules (in the
  // worker's C++), resolving to the values or {error}.
  function check(pairs) {
    const id = ++parseId;
    return new Promise((resolve) => {
      if (!engine) { resolve({ error: 'the page has no world to check it with' }); return; }
      parses.set(id, resolve);
      send({ type: 'parse', id, pairs });
    });
  }

  function randomSeed() {
    const a = new Uint32Array(1);
    crypto.getRandomValues(a);
    return a[0];
  }

  // --- controls -----------------------------------------------------------
  function controls() {
    return {
      threshold: Number($('threshold').value),
      wiggle: Number($('wiggle').value),
      hill: document.querySelector('input[name="selection"]:checked').value === 'hill',
    };
  }
  function sendControls() {
    $('thresholdvalue').textContent = $('threshold').value;
    $('wigglevalue').textContent = $('wiggle').value;
    send({ type: 'controls', ...controls() });
  }
  function rate() { return RATES[Number($('speed').value)]; }
  // The steps a second reached are measured from now on, from the first
  // frame.
  function measureFromNow() {
    reached = running ? [[performance.now(), lastStep]] : [];
  }
  function sendSpeed() {
    const r = rate();
    const text = r === 0 ? 'flat out' : `${r} / s`;
    $('speedvalue').textContent = text;
    $('speed').setAttribute('aria-valuetext', r === 0 ? 'flat out' : `${r} steps a second`);
    measureFromNow();
    send({ type: 'speed', rate: r });
  }
  // The button says what a click does: "stop" while the world runs (or is
  // being run to a link's step), "start" while it waits.
  function showButton(on) {
    const b = $('startstop');
    b.textContent = on ? 'stop' : 'start';
    b.dataset.running = String(on);
  }
  function showRunning(on) {
    running = on;
    showButton(on);
    if (!on) $('reached').textContent = 'stopped';
    measureFromNow();
  }
  function endOpening(step) {
    opening = false;
    showButton(running);
    if (!running) $('reached').textContent = 'stopped';
    document.body.dataset.opened = String(step);
  }

  function showSize() {
    const size = entrySize();
    const w = world ? world.width : size.width;
    const h = world ? world.height : size.height;
    let text = `${w} × ${h}`;
    if (world && (size.width !== String(w) || size.height !== String(h))) {
      text += `, ${size.width} × ${size.height} from the next set-up`;
    }
    $('drawingsize').textContent = text;
    $('resetsize').hidden = size.width === String(DEFAULT_SIZE) && size.height === String(DEFAULT_SIZE);
  }

  // Builds a world from the set-up entries; a bad entry is named and the
  // world on screen stays as it is. Resolves to whether the world was
  // built, or to the worker's reason for refusing it ({refused}).
  async function setup(extra = {}) {
    const size = entrySize();
    const pairs = [[optionOf('agents'), $('agents').value.trim()], [optionOf('cellsize'), $('cellsize').value.trim()],
      [optionOf('width'), size.width], [optionOf('height'), size.height]];
    const seedText = $('seed').value.trim();
    if (seedText !== '') pairs.push([optionOf('seed'), seedText]);
    const v = await check(pairs);
    if (v.error) {
      if (!extra.link) say(v.error);
      return { refused: v.error };
    }
    if (!extra.keepMessage) say('');
    const id = ++setupId;
    const w = {
      id, agents: v.agents, cellSize: v.cellSize, tenCentres: $('tencentres').checked,
      width: v.width, height: v.height,
      seed: v.seed === null ? randomSeed() : v.seed,
    };
    const steps = extra.steps || 0;
    // A link's world still being reached is given up for this one.
    if (opening && !steps) endOpening(lastStep);
    opening = steps > 0;
    if (opening) showButton(true);
    const answer = new Promise((resolve) => setups.set(id, { world: w, resolve }));
    send({ type: 'setup', ...w, ...controls(), steps, run: steps ? undefined : running });
    $('linknote').textContent = '';
    $('link').hidden = true;
    const result = await answer;
    // A link says its own refusal.
    if (result !== true && !extra.link) say(result.refused);
    return result;
  }

  // --- zoom ---------------------------------------------------------------
  // The picture is shown a whole number of screen pixels to a picture
  // pixel, so that every cell keeps its size and edges: by default the
  // largest such zoom that fills the room beside the controls and fits the
  // window's height; a picture larger than that room is shrunk to fit.
  // The buttons step the zoom, and the frame scrolls a picture larger than
  // its room.
  const ZOOMS = [0.25, 1 / 3, 0.5, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16];
  let zoom = null;  // null: fit
  // The width the picture may take: the page's, less the controls beside
  // it when they are (the picture's column is as wide as the picture).
  function roomWidth() {
    const app = document.querySelector('.app');
    const style = getComputedStyle(app);
    const inner = app.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    if (style.gridTemplateColumns.trim().split(/\s+/).length < 2) return inner;
    return inner - document.querySelector('.panel').getBoundingClientRect().width - parseFloat(style.columnGap);
  }
  function fittingZoom() {
    const border = canvas.offsetWidth - canvas.clientWidth;
    const roomX = roomWidth() - border;
    const roomY = Math.max(120, window.innerHeight - 16 - border);
    const exact = Math.min(roomX / canvas.width, roomY / canvas.height);
    return exact >= 1 ? Math.floor(exact) : Math.min(1, roomX / canvas.width);
  }
  function showZoom() {
    const fit = fittingZoom();
    const z = zoom === null ? fit : zoom;
    const border = canvas.offsetWidth - canvas.clientWidth;
    canvas.style.width = `${Math.round(canvas.width * z) + border}px`;
    canvas.style.height = `${Math.round(canvas.height * z) + border}px`;
    // The picture's column is as wide as the picture, or its room.
    const shown = Math.min(Math.round(canvas.width * z) + border, Math.floor(roomWidth()));
    document.querySelector('.app').style.setProperty('--picture-width', `${shown}px`);
    const text = z >= 1 ? `×${z}` : `${Math.round(z * 100)} %`;
    $('zoomvalue').textContent = zoom === null ? `fit (${text})` : text;
    canvas.dataset.zoom = String(z);
  }
  function stepZoom(up) {
    const z = zoom === null ? fittingZoom() : zoom;
    const next = up ? ZOOMS.find((v) => v > z + 1e-9) : [...ZOOMS].reverse().find((v) => v < z - 1e-9);
    if (next !== undefined) zoom = next;
    showZoom();
  }
  $('zoomin').addEventListener('click', () => stepZoom(true));
  $('zoomout').addEventListener('click', () => stepZoom(false));
  $('zoomfit').addEventListener('click', () => { zoom = null; showZoom(); });
  new ResizeObserver(() => { if (zoom === null) showZoom(); }).observe(document.querySelector('.app'));
  window.addEventListener('resize', () => { if (zoom === null) showZoom(); });

  // --- frames -------------------------------------------------------------
  function show() {
    drawing = false;
    const f = frame;
    frame = null;
    if (!f) return;
    if (canvas.width !== f.width || canvas.height !== f.height) {
      canvas.width = f.width;
      canvas.height = f.height;
      showZoom();
    }
    ctx.putImageData(new ImageData(new Uint8ClampedArray(f.rgba), f.width, f.height), 0, 0);
    // The chart comes with a frame only when the measures have a new one.
    if (f.chart) chart.show(f.chart, false);
    $('steps').textContent = String(f.step);
    $('marked').textContent = String(f.marked);
    $('seedinuse').textContent = String(f.seed);
    lastStep = f.step;
    lastFrameInfo = f;
    const now = performance.now();
    if (opening && f.target >= 0) {
      $('reached').textContent = `step ${f.step} of ${f.target}`;
    } else if (running && reached.length > 0) {
      reached.push([now, f.step]);
      while (reached.length > 2 && now - reached[0][0] > 2000) reached.shift();
      const [t0, s0] = reached[0];
      const per = ((f.step - s0) * 1000) / Math.max(1, now - t0);
      $('reached').textContent = `${Math.round(per)} steps/s`;
    }
    send({ type: 'ready' });
  }

  function download(name, blob) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  function onMessage(e) {
    const m = e.data;
    switch (m.type) {
      case 'frame':
        if (!world || m.world !== world.id || (!running && m.running && !opening)) {
          // A world given up, or a frame sent before the worker saw the
          // stop: not the world on screen as it stands.
          send({ type: 'ready' });
          break;
        }
        frame = m;
        if (!drawing) { drawing = true; requestAnimationFrame(show); }
        break;
      case 'chart':
        chart.show(m.chart, true);
        break;
      case 'view':
        // The measures caught up with a world that is not stepping.
        chart.show(m.chart, false);
        break;
      case 'world': {
        const s = setups.get(m.id);
        setups.delete(m.id);
        if (!s) break;
        world = s.world;
        lastStep = 0;
        measureFromNow();
        showSize();
        s.resolve(true);
        break;
      }
      case 'refused': {
        const s = setups.get(m.id);
        setups.delete(m.id);
        if (m.id === setupId && opening) {
          opening = false;
          showButton(running);
        }
        if (s) s.resolve({ refused: m.message });
        break;
      }
      case 'state':
        // The page decides whether the world runs; the worker only confirms.
        break;
      case 'opened':
        if (opening && world && m.world === setupId) endOpening(m.step);
        break;
      case 'parsed': {
        const resolve = parses.get(m.id);
        parses.delete(m.id);
        if (resolve) resolve(m.result);
        break;
      }
      case 'png':
        download(`torvella-seed${world.seed}-step${m.step}.png`, new Blob([m.bytes], { type: 'image/png' }));
        break;
      case 'series':
        $('linknote').textContent = '';
        download(`torvella-seed${world.seed}-step${m.step}.csv`, m.blob);
        break;
      case 'error':
        if (m.stopped) showRunning(false);
        $('linknote').textContent = '';
        say(m.message);
        break;
      case 'log':
        console.warn(m.text);
        break;
      case 'ready':
        document.body.dataset.ready = 'true';
        break;
      default:
        break;
    }
  }

  // The worker cannot go on: it is replaced by a fresh one, and the page
  // says so and waits for a new set-up. What was asked of the old one is
  // answered as refused.
  function failed(what) {
    if (engine) engine.close();
    engine = null;
    for (const resolve of parses.values()) resolve({ error: 'the world stopped before it could answer' });
    parses.clear();
    for (const s of setups.values()) s.resolve({ refused: 'the world stopped before it was built' });
    setups.clear();
    world = null;
    frame = null;
    opening = false;
    showRunning(false);
    say(`The world stopped and cannot go on (${what}). Press new Setup for a new world.`);
    startWorker();
    sendSpeed();
    sendControls();
  }

  // While a sweep runs on every core, the measures of the world shown wait
  // for it to end (the world's worker holds them).
  busy.addEventListener('change', () => send({ type: 'sweeping', on: sweeping() }));

  // A new worker knows nothing of the chart's layout, and answers nothing
  // the old one was asked.
  function startWorker() {
    // What a replaced worker still had on its way is not heard.
    const e = new torvella.Engine({
      onMessage: (m) => { if (e === engine) onMessage(m); },
      onFail: (why) => { if (e === engine) failed(why); },
    });
    engine = e;
    send({ type: 'sweeping', on: sweeping() });
    chart.restart();
    explainParameters(e).catch(() => {});
    if (!$('aboutmodel').hidden) showSensing(e, controls().threshold).catch(() => {});
  }

  // --- about the model ----------------------------------------------------
  function showAbout(open) {
    $('aboutmodel').hidden = !open;
    $('aboutmodelbutton').setAttribute('aria-expanded', String(open));
    if (open && engine) showSensing(engine, controls().threshold).catch(() => {});
  }
  $('aboutmodelbutton').addEventListener('click', () => showAbout($('aboutmodel').hidden));
  // At the end of a long panel (on a phone, a few screens down).
  $('aboutclose').addEventListener('click', () => {
    showAbout(false);
    $('aboutmodelbutton').focus();
  });

  const chart = new MeasuresChart(send, {
    download,
    name: (step, suffix) => `torvella-seed${world ? world.seed : 0}-step${step}-${suffix}`,
  });

  // --- buttons ------------------------------------------------------------
  $('startstop').addEventListener('click', () => {
    if (!engine) return;
    // While a link's world is being reached, stop ends the reaching there.
    const on = opening ? false : !running;
    showRunning(on);
    send({ type: 'run', on });
  });
  $('onestep').addEventListener('click', () => send({ type: 'step' }));
  $('setup').addEventListener('click', () => setup());
  // Enter in a set-up entry sets up, as the button does.
  for (const id of ['agents', 'cellsize', 'width', 'height', 'seed']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || e.isComposing) return;
      e.preventDefault();
      setup();
    });
  }
  for (const id of ['width', 'height']) $(id).addEventListener('input', showSize);
  $('resetsize').addEventListener('click', () => {
    $('width').value = String(DEFAULT_SIZE);
    $('height').value = String(DEFAULT_SIZE);
    showSize();
  });
  $('threshold').addEventListener('input', () => {
    sendControls();
    if (!$('aboutmodel').hidden && engine) showSensing(engine, controls().threshold).catch(() => {});
  });
  $('wiggle').addEventListener('input', sendControls);
  for (const r of document.querySelectorAll('input[name="selection"]')) r.addEventListener('change', sendControls);
  $('speed').addEventListener('input', sendSpeed);
  $('savepng').addEventListener('click', () => { if (world) send({ type: 'png' }); });
  // A long run's series takes a moment to write out; say so meanwhile.
  $('savecsv').addEventListener('click', () => {
    if (!world) return;
    $('linknote').textContent = `Writing out the series of ${lastStep} steps...`;
    send({ type: 'series' });
  });
  // The window's shortcuts for the two saves.
  document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === 's') { e.preventDefault(); $('savepng').click(); }
    if (key === 'e') { e.preventDefault(); $('savecsv').click(); }
  });

  $('copylink').addEventListener('click', async () => {
    if (!world) return;
    const c = controls();
    // The runner's options for this world, as the engine writes them.
    const query = await engine.ask('link', { values: {
      seed: world.seed, steps: lastStep, cellSize: world.cellSize, agents: world.agents,
      tenCentres: world.tenCentres, width: world.width, height: world.height,
      threshold: c.threshold, wiggle: c.wiggle, hill: c.hill } });
    const url = `${location.origin}${location.pathname}?${query}`;
    const notes = [];
    if (lastFrameInfo && lastFrameInfo.painted) notes.push('Painting is not part of the link: it opens the world unpainted.');
    if (lastFrameInfo && lastFrameInfo.controlsChanged) {
      notes.push('The thresholds or the selection changed during the run; the link uses the present ones from the first step.');
    }
    const field = $('link');
    field.value = url;
    field.hidden = false;
    let copied = false;
    try {
      await navigator.clipboard.writeText(url);
      copied = true;
    } catch (err) {
      field.select();
    }
    $('linknote').textContent = [copied ? 'Link copied.' : 'Copy the link from the field above.', ...notes].join(' ');
  });

  // --- painting -----------------------------------------------------------
  // A finger on the picture scrolls the page, as anywhere else, unless
  // painting by touch is switched on; a mouse or a pen always paints.
  function showTouchPainting() {
    canvas.classList.toggle('touchpaint', $('touchpaint').checked);
  }
  $('touchpaint').addEventListener('change', showTouchPainting);
  let painting = false;
  function pixel(e) {
    const r = canvas.getBoundingClientRect();
    // The canvas's border is outside the picture.
    const bx = canvas.clientLeft, by = canvas.clientTop;
    const sx = canvas.width / canvas.clientWidth, sy = canvas.height / canvas.clientHeight;
    return { x: Math.floor((e.clientX - r.left - bx) * sx), y: Math.floor((e.clientY - r.top - by) * sy) };
  }
  canvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 && e.button !== 2) return;
    if (e.pointerType === 'touch' && !$('touchpaint').checked) return;
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    painting = true;
    const button = e.button === 0 && $('rubout').checked ? 2 : e.button;
    send({ type: 'down', button });
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!painting) return;
    const { x, y } = pixel(e);
    send({ type: 'move', x, y });
  });
  const release = () => {
    if (!painting) return;
    painting = false;
    send({ type: 'up' });
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('lostpointercapture', release);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- start: a link's world, or the default one running ------------------
  // The entries a link fills, to put back when its world cannot be built.
  function entries() {
    return {
      agents: $('agents').value, cellsize: $('cellsize').value, seed: $('seed').value,
      tencentres: $('tencentres').checked, threshold: $('threshold').value, wiggle: $('wiggle').value,
      hill: controls().hill, size: entrySize(),
    };
  }
  function putEntries(e) {
    $('agents').value = e.agents;
    $('cellsize').value = e.cellsize;
    $('seed').value = e.seed;
    $('tencentres').checked = e.tencentres;
    $('threshold').value = e.threshold;
    $('wiggle').value = e.wiggle;
    document.querySelector(`input[name="selection"][value="${e.hill ? 'hill' : 'roulette'}"]`).checked = true;
    $('width').value = String(e.size.width);
    $('height').value = String(e.size.height);
    showSize();
    sendControls();
  }

  // Opens a link's world, paused at its step; null, or why it cannot be.
  async function openLink(params) {
    const v = await check([...params]);
    if (v.error) return v.error;
    const before = entries();
    putEntries({
      agents: String(v.agents), cellsize: String(v.cellSize), seed: v.seed === null ? '' : String(v.seed),
      tencentres: v.tenCentres, threshold: String(v.threshold), wiggle: String(v.wiggle), hill: v.hill,
      size: { width: v.width, height: v.height },
    });
    const steps = params.has('steps') ? v.steps : 0;
    showRunning(false);
    const built = await setup({ steps, link: true });
    if (built !== true) {
      putEntries(before);
      return built.refused;
    }
    if (!opening) document.body.dataset.opened = '0';
    return null;
  }

  async function start() {
    // Kept for opening without a network, and for installing the page.
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`no offline copy: ${e.message}`));
    }
    startWorker();
    // A sweep's workers start once the page has settled, so that a first
    // sweep does not wait for them to load the engine.
    if ('requestIdleCallback' in window) requestIdleCallback(() => warm(), { timeout: 2000 });
    else setTimeout(() => warm(), 1000);
    sendSpeed();
    sendControls();
    const params = new URLSearchParams(location.search);
    // ?embed=1 (for an <iframe>) shows only the picture, the run controls
    // and the chart; it is the page's own, not part of the world.
    if (params.get('embed') === '1') document.body.classList.add('embed');
    params.delete('embed');
    // A link that carries a sweep fills the sweep panel (sweep_panel.js);
    // the world runs as on a plain visit.
    const sweepLink = params.has('sweep') || params.has('runs');
    if (!sweepLink && [...params].length > 0) {
      const why = await openLink(params);
      if (!why) return;
      say(`This link cannot be opened: ${why}`);
    }
    showRunning(true);
    await setup({ keepMessage: true });
    send({ type: 'run', on: true });
  }
  showSize();
  showTouchPainting();
  start();
})();
