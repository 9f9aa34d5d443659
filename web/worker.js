// The world runs here, off the page's thread, so that the page answers a
// click however fast the world steps. The page sends commands; this sends
// back frames (picture, counter, chart) only when the page has shown the
// previous one, so that flat out the steps are never held up by drawing
// more pictures than the screen can show.
//
// The measures of every step are taken by a second worker of this one's
// (measures_worker.js), which replays this world from what it is told here:
// every change to the world with the step it came at, and how far the world
// has run. The chart and the series come from there.
'use strict';
importScripts('engine_worker.js');

let world = null;        // {id, width, height, seed} of the world held
let running = false;
let rate = 0;            // steps a second; 0 is flat out
let paceStart = 0;       // when the present pace began, and the steps since
let paceSteps = 0;
let frameWanted = true;  // the page has shown the last frame
let dirty = false;       // something changed since the last frame
let target = -1;         // opening a link: run to this step, then pause
let timer = null;
let chart = null;         // the newest chart from the measures, not yet shown

const SERIES_PART = 1 << 20;  // rows of the series handed over at a time

// The measures' worker, started with the page's first command for it. A
// world made through the scripting API (answerOf) measures its own steps
// here instead, as it is stepped.
let measures = null;
function measuresWorker() {
  if (measures) return measures;
  measures = startEngine(new Worker('measures_worker.js'));
  measures.onmessage = (e) => {
    const m = e.data;
    switch (m.type) {
      case 'view':
        if (running || target >= 0 || dirty) {
          // It goes with the next frame.
          chart = m.chart;
          changed();
        } else {
          // The world is still: only the chart changes, as the measures
          // catch up, and it goes on its own, a screen refresh or so apart.
          postMessage({ type: 'view', chart: m.chart }, [m.chart.columns]);
          setTimeout(() => measures.postMessage({ type: 'want' }), 16);
        }
        break;
      case 'chart':
        postMessage({ type: 'chart', chart: m.chart }, [m.chart.columns]);
        break;
      case 'series':
        postMessage(m);
        break;
      case 'full':
        measuresFull(m.step);
        break;
      default:
        // 'log' and 'failed' are the page's to hear.
        postMessage(m);
        break;
    }
  };
  measures.onerror = (e) => {
    e.preventDefault();
    postMessage({ type: 'failed', message: `the measures stopped: ${e.message || 'their script failed'}` });
  };
  measures.postMessage({ type: 'want' });
  return measures;
}
// A change to the world, for the measures to replay at the same step.
function replay(m) { measuresWorker().postMessage({ ...m, step: M._tv_step_count() }); }
// How far the world has run, for the measures to follow.
function reached() { if (measures) measures.postMessage({ type: 'to', step: M._tv_step_count() }); }
// Whether the world runs flat out (or towards a link's step), or a sweep
// of the page runs: the measures hear of it so that they leave the
// processor to them meanwhile.
let sweeping = false;
let toldPace = 'full';
function tellPace() {
  let pace = 'full';
  if (sweeping) pace = 'hold';
  else if ((running && rate === 0) || target >= 0) pace = 'rest';
  if (!measures || pace === toldPace) return;
  toldPace = pace;
  measures.postMessage({ type: 'pace', pace });
}

// A zero-delay turn of the event loop (setTimeout would be clamped).
const channel = new MessageChannel();
channel.port1.onmessage = () => tick();
const soon = () => channel.port2.postMessage(0);

function str(ptr) { return M.UTF8ToString(ptr); }

function withText(text, fn) {
  const n = M.lengthBytesUTF8(text) + 1;
  const p = M._malloc(n);
  M.stringToUTF8(text, p, n);
  try { return fn(p); } finally { M._free(p); }
}

// pairs: [[name, value], ...], each value whole; they reach the C++
// form-encoded, as a link's query.
function parseLink(pairs) {
  return JSON.parse(withText(new URLSearchParams(pairs).toString(), (p) => str(M._tv_parse_link(p))));
}

// The picture is handed over (transferred, not copied); the chart goes
// with it when the measures have a new one, which they are then asked for
// again.
function sendFrame() {
  if (!world) return;
  const p = M._tv_picture_rgba();
  const n = world.width * world.height * 4;
  const rgba = M.HEAPU8.slice(p, p + n).buffer;
  const transfer = chart ? [rgba, chart.columns] : [rgba];
  postMessage({
    type: 'frame', rgba, chart, width: world.width, height: world.height,
    world: world.id, step: M._tv_step_count(), marked: M._tv_last_marked(), seed: world.seed, running,
    painted: !!M._tv_painted(), controlsChanged: !!M._tv_controls_changed(), target,
  }, transfer);
  if (chart) {
    chart = null;
    measuresWorker().postMessage({ type: 'want' });
  }
  frameWanted = false;
  dirty = false;
}

// The measures have filled their room at `step`: the world stops (it
// would step on without its measures), and says so.
function measuresFull(step) {
  if (!world) return;
  running = false;
  if (timer !== null) { clearTimeout(timer); timer = null; }
  if (target >= 0) {
    target = -1;
    postMessage({ type: 'opened', world: world.id, step: M._tv_step_count() });
  }
  postMessage({ type: 'error', stopped: true, message: `The page keeps the measures of every step, and this run `
    + `has filled their room at step ${step}: save the series, or start a new set-up.` });
  tellPace();
  changed();
}

function changed() {
  dirty = true;
  if (frameWanted) sendFrame();
}

function setRunning(on) {
  running = on;
  paceStart = performance.now();
  paceSteps = 0;
  if (timer !== null) { clearTimeout(timer); timer = null; }
  if (on) soon();
  postMessage({ type: 'state', running, step: M._tv_step_count() });
}

// The longest a turn of the run keeps the worker from the page's commands,
// unless one step alone takes longer.
const TURN_MS = 8;

// Runs up to n steps in batches until n are done or the turn's time is up;
// returns how many ran. The batch grows while a batch is far shorter than
// the turn, so a small world is not held up by the clock.
let batch = 1;
function stepsFor(n, until) {
  let done = 0;
  while (done < n && performance.now() < until) {
    const k = Math.min(n - done, batch);
    const t = performance.now();
    M._tv_steps(k);
    done += k;
    const took = performance.now() - t;
    if (took < 1) batch = Math.min(batch * 2, 4096);
    else if (took > TURN_MS / 2 && batch > 1) batch = Math.max(1, batch >> 1);
  }
  if (done > 0) reached();
  return done;
}

// Stops running towards a link's step, where the world is now.
function stopReaching() {
  if (target < 0) return;
  target = -1;
  postMessage({ type: 'opened', world: world.id, step: M._tv_step_count(), cancelled: true });
}

// One turn of the run: flat out, as many steps as fit in a few
// milliseconds; paced, the steps that are due by the clock, as many of
// them as fit in the same time.
function tick() {
  timer = null;
  tellPace();
  if (!running && target < 0) return;
  const now = performance.now();
  if (target >= 0) {
    stepsFor(target - M._tv_step_count(), now + 20);
    if (M._tv_step_count() >= target) {
      target = -1;
      postMessage({ type: 'opened', world: world.id, step: M._tv_step_count() });
    }
    changed();
    soon();
    return;
  }
  if (rate === 0) {
    stepsFor(Infinity, now + 12);
    changed();
    soon();
    return;
  }
  const due = Math.floor(((now - paceStart) * rate) / 1000) - paceSteps;
  if (due > 0) {
    // A slow machine or a hidden tab does not catch up in a rush: what is
    // due beyond a twentieth of a second's steps, or beyond what the turn
    // has time for, is let go.
    const k = Math.min(due, Math.max(1, rate / 20));
    const ran = stepsFor(k, now + TURN_MS);
    paceSteps += ran < due ? due : ran;
    if (ran > 0) changed();
  }
  const wait = Math.max(0, paceStart + ((paceSteps + 1) * 1000) / rate - performance.now());
  timer = setTimeout(tick, Math.min(wait, 250));
}

function handle(m) {
  handleCommand(m);
  tellPace();
}

function handleCommand(m) {
  switch (m.type) {
    case 'setup': {
      // A link's world still being reached is given up for the new one,
      // even one that is refused.
      stopReaching();
      const why = str(M._tv_check_setup(m.cellSize, m.agents, m.tenCentres ? 1 : 0, m.width, m.height));
      if (why) { postMessage({ type: 'refused', id: m.id, message: why }); return; }
      M._tv_set_controls(m.threshold, m.wiggle, m.hill ? 1 : 0);
      M._tv_new_world(m.cellSize, m.agents, m.tenCentres ? 1 : 0, m.width, m.height, m.seed >>> 0);
      M._tv_measure_steps(0);
      replay(m);
      world = { id: m.id, width: m.width, height: m.height, seed: m.seed >>> 0 };
      postMessage({ type: 'world', id: m.id });
      if (m.steps > 0) {
        target = m.steps;
        setRunning(false);
        soon();
      } else if (m.run !== undefined) {
        setRunning(m.run);
      }
      changed();
      break;
    }
    case 'controls':
      M._tv_set_controls(m.threshold, m.wiggle, m.hill ? 1 : 0);
      replay(m);
      break;
    case 'sweeping':
      sweeping = m.on;
      break;
    case 'speed':
      rate = m.rate;
      if (running) setRunning(true);
      break;
    case 'run':
      // While a link's world is being reached, stop ends the reaching
      // there.
      stopReaching();
      setRunning(m.on);
      // Stopped: the page drops the frames of the run still on their way
      // and waits for this one, the world as it stopped.
      if (!m.on) { frameWanted = true; changed(); }
      break;
    case 'step':
      stopReaching();
      M._tv_steps(1);
      reached();
      changed();
      break;
    case 'ready':
      frameWanted = true;
      if (dirty) sendFrame();
      break;
    case 'down':
      M._tv_pointer_down(m.button);
      replay(m);
      break;
    case 'move':
      // A move that paints nothing changes nothing to replay.
      if (M._tv_pointer_move(m.x, m.y)) {
        replay(m);
        changed();
      }
      break;
    case 'up':
      M._tv_pointer_up();
      replay(m);
      break;
    case 'png': {
      const p = M._tv_png();
      const bytes = M.HEAPU8.slice(p, p + M._tv_text_length());
      postMessage({ type: 'png', bytes: bytes.buffer, step: M._tv_step_count() }, [bytes.buffer]);
      break;
    }
    case 'series':
      // Every step up to this one, once the measures have replayed them.
      replay(m);
      break;
    case 'chart':
      measuresWorker().postMessage(m);
      break;
    case 'parse':
      postMessage({ type: 'parsed', id: m.id, result: parseLink(m.pairs) });
      break;
    case 'ask':
      answer(m);
      break;
    default:
      break;
  }
}

// The questions of the scripting API (torvella.mjs), each answered by id
// with a value or an error: the page's world held here is the one they
// read and step.
function answer(m) {
  const transfer = [];
  let value;
  try {
    value = answerOf(m, transfer);
  } catch (e) {
    postMessage({ type: 'answer', id: m.id, error: String(e && e.message ? e.message : e) });
    return;
  }
  postMessage({ type: 'answer', id: m.id, value }, transfer);
}

// A copy of n values of a typed view of the engine's memory at p.
function copied(View, p, n, transfer) {
  const buffer = new View(M.HEAPU8.buffer, p, n).slice().buffer;
  transfer.push(buffer);
  return buffer;
}

function answerOf(m, transfer) {
  switch (m.op) {
    case 'parse': return parseLink(m.pairs);
    case 'parameters': return JSON.parse(str(M._tv_parameters()));
    case 'link': {
      const v = m.values;
      return str(M._tv_link(v.seed >>> 0, v.steps, v.cellSize, v.agents, v.tenCentres ? 1 : 0, v.width, v.height,
        v.threshold, v.wiggle, v.hill ? 1 : 0));
    }
    case 'sensed': return JSON.parse(str(M._tv_sensed(m.heading, m.threshold)));
    case 'world': {
      const v = m.values;
      const why = str(M._tv_check_setup(v.cellSize, v.agents, v.tenCentres ? 1 : 0, v.width, v.height));
      if (why) throw new Error(why);
      M._tv_set_controls(v.threshold, v.wiggle, v.hill ? 1 : 0);
      M._tv_new_world(v.cellSize, v.agents, v.tenCentres ? 1 : 0, v.width, v.height, v.seed >>> 0);
      M._tv_measure_steps(1);
      world = { id: 0, width: v.width, height: v.height, seed: v.seed >>> 0 };
      return { columns: M._tv_columns(), rows: M._tv_rows() };
    }
    case 'controls':
      M._tv_set_controls(m.threshold, m.wiggle, m.hill ? 1 : 0);
      return null;
    case 'step':
      if (m.n > 0) M._tv_steps(m.n);
      return { step: M._tv_step_count(), marked: M._tv_last_marked() };
    case 'chemical': {
      const p = M._tv_chemical();
      return copied(Int32Array, p, M._tv_columns() * M._tv_rows(), transfer);
    }
    case 'agents': {
      const p = M._tv_agents();
      return copied(Int32Array, p, 3 * M._tv_agent_count(), transfer);
    }
    case 'measures': {
      const names = str(M._tv_measures_csv_part(0, 0)).trim().split(',');
      const rows = M._tv_measures_rows();
      const p = M._tv_measures_values(0, rows);
      return { names, values: copied(Float64Array, p, rows * (names.length - 1), transfer) };
    }
    case 'png': {
      const p = M._tv_png();
      if (!p) throw new Error('there is no world to take a picture of');
      return copied(Uint8Array, p, M._tv_text_length(), transfer);
    }
    case 'csv': {
      const parts = [];
      const rows = M._tv_measures_rows();
      for (let from = 0; from === 0 || from < rows; from += SERIES_PART) {
        parts.push(str(M._tv_measures_csv_part(from, SERIES_PART)));
      }
      return parts.join('');
    }
    default:
      throw new Error(`the engine has no question '${m.op}'`);
  }
}

serveEngine(handle, () => postMessage({ type: 'ready' }));
