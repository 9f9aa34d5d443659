// The page: controls, the picture and the chart. The world itself runs in
// worker.js; this thread only sends commands and shows frames, so it is
// free to answer the user at any speed of the run.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  // The window's speeds, slow to flat out (0).
  const RATES = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 0];
  const DEFAULT_SIZE = 404;
  const worker = new Worker('worker.js');

  const canvas = $('world');
  const ctx = canvas.getContext('2d');

  let running = false;
  let world = null;     // {seed, width, height, agents, cellSize, tenCentres}
  let frame = null;     // the newest frame not yet shown
  let drawing = false;  // an animation frame is booked
  let lastStep = 0;
  let lastFrameInfo = null;
  const reached = [];   // [time, step] of the frames of the last two seconds
  let opening = false;  // a link's world is being run to its step

  // --- messages -----------------------------------------------------------
  function say(text) {
    const m = $('message');
    m.textContent = text;
    m.hidden = !text;
  }

  let parseId = 0;
  const parses = new Map();
  // Checks name=value lines with the runner's own option rules (in the
  // worker's C++), resolving to the values or {error}.
  function check(lines) {
    const id = ++parseId;
    return new Promise((resolve) => {
      parses.set(id, resolve);
      worker.postMessage({ type: 'parse', id, text: lines.join('\n') });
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
    worker.postMessage({ type: 'controls', ...controls() });
  }
  function rate() { return RATES[Number($('speed').value)]; }
  function sendSpeed() {
    const r = rate();
    const text = r === 0 ? 'flat out' : `${r} / s`;
    $('speedvalue').textContent = text;
    $('speed').setAttribute('aria-valuetext', r === 0 ? 'flat out' : `${r} steps a second`);
    reached.length = 0;
    worker.postMessage({ type: 'speed', rate: r });
  }
  function showRunning(on) {
    running = on;
    const b = $('startstop');
    b.textContent = on ? 'stop' : 'start';
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (!on) $('reached').textContent = 'stopped';
    reached.length = 0;
  }

  // Builds a world from the set-up entries; a bad entry is named and the
  // world on screen stays as it is.
  async function setup(extra = {}) {
    const lines = [`agents=${$('agents').value.trim()}`, `cell-size=${$('cellsize').value.trim()}`];
    const seedText = $('seed').value.trim();
    if (seedText !== '') lines.push(`seed=${seedText}`);
    const v = await check(lines);
    if (v.error) { say(v.error); return false; }
    if (!extra.keepMessage) say('');
    const w = {
      agents: v.agents, cellSize: v.cellSize, tenCentres: $('tencentres').checked,
      width: extra.width || (world ? world.width : DEFAULT_SIZE),
      height: extra.height || (world ? world.height : DEFAULT_SIZE),
      seed: v.seed === null ? randomSeed() : v.seed,
    };
    worker.postMessage({ type: 'setup', ...w, ...controls(), steps: extra.steps || 0,
      run: extra.steps ? undefined : running });
    world = w;
    $('linknote').textContent = '';
    $('link').hidden = true;
    return true;
  }

  // --- frames -------------------------------------------------------------
  function show() {
    drawing = false;
    const f = frame;
    frame = null;
    if (!f) return;
    if (canvas.width !== f.width || canvas.height !== f.height) {
      canvas.width = f.width;
      canvas.height = f.height;
    }
    ctx.putImageData(new ImageData(new Uint8ClampedArray(f.rgba), f.width, f.height), 0, 0);
    chart.show(f.chart, false);
    $('steps').textContent = String(f.step);
    $('marked').textContent = String(f.marked);
    $('seedinuse').textContent = String(f.seed);
    lastStep = f.step;
    lastFrameInfo = f;
    const now = performance.now();
    if (running) {
      reached.push([now, f.step]);
      while (reached.length > 2 && now - reached[0][0] > 2000) reached.shift();
      if (reached.length >= 2) {
        const [t0, s0] = reached[0];
        const per = ((f.step - s0) * 1000) / Math.max(1, now - t0);
        $('reached').textContent = `${Math.round(per)} steps/s`;
      }
    }
    worker.postMessage({ type: 'ready' });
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

  worker.onmessage = (e) => {
    const m = e.data;
    switch (m.type) {
      case 'frame':
        if (!running && m.running && !opening) {
          // Sent before the worker saw the stop: not the world as it stopped.
          worker.postMessage({ type: 'ready' });
          break;
        }
        frame = m;
        if (!drawing) { drawing = true; requestAnimationFrame(show); }
        break;
      case 'chart':
        chart.show(m.chart, true);
        break;
      case 'state':
        // The page decides whether the world runs; the worker only confirms.
        break;
      case 'opened':
        opening = false;
        document.body.dataset.opened = String(m.step);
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
  };

  const chart = new MeasuresChart((m) => worker.postMessage(m), {
    download,
    name: (step, suffix) => `torvella-seed${world ? world.seed : 0}-step${step}-${suffix}`,
  });

  // --- buttons ------------------------------------------------------------
  $('startstop').addEventListener('click', () => {
    if (opening) return;
    showRunning(!running);
    worker.postMessage({ type: 'run', on: running });
  });
  $('onestep').addEventListener('click', () => worker.postMessage({ type: 'step' }));
  $('setup').addEventListener('click', () => setup());
  $('threshold').addEventListener('input', sendControls);
  $('wiggle').addEventListener('input', sendControls);
  for (const r of document.querySelectorAll('input[name="selection"]')) r.addEventListener('change', sendControls);
  $('speed').addEventListener('input', sendSpeed);
  $('savepng').addEventListener('click', () => worker.postMessage({ type: 'png' }));
  // A long run's series takes a moment to write out; say so meanwhile.
  $('savecsv').addEventListener('click', () => {
    $('linknote').textContent = `Writing out the series of ${lastStep} steps...`;
    worker.postMessage({ type: 'series' });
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
    const p = new URLSearchParams();
    p.set('seed', String(world.seed));
    p.set('steps', String(lastStep));
    p.set('agents', String(world.agents));
    p.set('cell-size', String(world.cellSize));
    p.set('centres', world.tenCentres ? 'ten' : 'one');
    if (world.width !== DEFAULT_SIZE) p.set('width', String(world.width));
    if (world.height !== DEFAULT_SIZE) p.set('height', String(world.height));
    p.set('threshold', String(c.threshold));
    p.set('wiggle', String(c.wiggle));
    p.set('selection', c.hill ? 'hill' : 'roulette');
    const url = `${location.origin}${location.pathname}?${p.toString()}`;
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
    e.preventDefault();
    canvas.setPointerCapture(e.pointerId);
    painting = true;
    const button = e.button === 0 && $('rubout').checked ? 2 : e.button;
    worker.postMessage({ type: 'down', button });
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!painting) return;
    const { x, y } = pixel(e);
    worker.postMessage({ type: 'move', x, y });
  });
  const release = () => {
    if (!painting) return;
    painting = false;
    worker.postMessage({ type: 'up' });
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('lostpointercapture', release);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // --- start: a link's world, or the default one running ------------------
  async function start() {
    const params = new URLSearchParams(location.search);
    const lines = [];
    for (const [k, v] of params) lines.push(`${k}=${v}`);
    if (lines.length > 0) {
      const v = await check(lines);
      if (v.error) {
        say(`This link cannot be opened: ${v.error}`);
      } else {
        $('agents').value = String(v.agents);
        $('cellsize').value = String(v.cellSize);
        $('tencentres').checked = v.tenCentres;
        $('threshold').value = String(v.threshold);
        $('wiggle').value = String(v.wiggle);
        document.querySelector(`input[name="selection"][value="${v.hill ? 'hill' : 'roulette'}"]`).checked = true;
        $('seed').value = v.seed === null ? '' : String(v.seed);
        sendControls();
        const steps = params.has('steps') ? v.steps : 0;
        showRunning(false);
        opening = steps > 0;
        await setup({ steps, width: v.width, height: v.height });
        if (!opening) document.body.dataset.opened = '0';
        return;
      }
    }
    showRunning(true);
    await setup({ keepMessage: true });
    worker.postMessage({ type: 'run', on: true });
  }
  sendSpeed();
  sendControls();
  start();
})();
