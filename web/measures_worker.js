// The measures of the page's world, taken in a worker of their own. The
// survey of the trails after every step costs more than the step itself on
// a large grid, so the worker that shows the world (worker.js) does not
// take it: it hands this worker everything that changes its world (the
// set-up, the controls, the painting), each with the step it came at, and
// how far it has run. This worker builds the same world from the same seed
// and replays those changes at those steps, so its world goes through
// every state of the shown one and its measures are the shown world's,
// step for step; it runs behind, on another core, and catches up when the
// run pauses. While the shown world runs flat out, this worker takes only
// one turn in five, and while a sweep of the page runs, none: replaying
// and surveying cost more than the step, and on a machine of few cores
// every turn taken here would be taken from the run or the sweep. It
// catches up at full pace once the run stops or goes at a set speed and
// no sweep runs, or as soon as the series is asked for. It also answers
// for the chart and the series.
'use strict';
importScripts('engine_worker.js');

// The changes still to replay, in order: {step, ...command}. The run up to
// a change's step comes first.
const changes = [];
let built = false;   // a world is held
let full = false;    // the measures have filled their room
let stopped = -1;    // the step that filled it
let viewWanted = false;  // the showing worker waits for a chart
let viewRows = -1;       // the rows of the last chart handed over
let stepping = false;     // a turn is booked
let resting = null;      // the timer of a rest between turns, if one is booked
// How hard to chase the shown world: 'full'; 'rest', a turn in five,
// while it runs flat out; 'hold', no turn, while a sweep runs.
let pace = 'full';
const SERIES_PART = 1 << 20;  // rows of the series handed over at a time
const TURN_MS = 10;
const REST_MS = 4 * TURN_MS;  // between two turns at rest

const channel = new MessageChannel();
channel.port1.onmessage = () => run();
const soon = () => { if (!stepping) { stepping = true; channel.port2.postMessage(0); } };
// Books the next turn as the pace allows; the series, asked for, is
// caught up with at full pace.
function go() {
  if (stepping || changes.length === 0) return;
  if (pace === 'full' || changes.some((c) => c.type === 'series')) { soon(); return; }
  if (pace === 'hold') return;
  stepping = true;
  resting = setTimeout(() => { resting = null; run(); }, REST_MS);
}
// The pace changed, or the series is asked for: a rest booked is not kept.
function wake() {
  if (resting !== null) {
    clearTimeout(resting);
    resting = null;
    stepping = false;
  }
  go();
}

function str(ptr) { return M.UTF8ToString(ptr); }

// The measures chart as the engine works it out: its description (JSON)
// and its pixel columns.
function chartView() {
  const view = str(M._tv_chart_view());
  const countPtr = M._malloc(4);
  const cp = M._tv_chart_columns(countPtr);
  const count = M.HEAP32[countPtr >> 2];
  M._free(countPtr);
  const columns = new Float64Array(M.HEAPF64.buffer, cp, count).slice().buffer;
  return { view, columns };
}

function sendView(type) {
  const chart = chartView();
  viewRows = M._tv_measures_rows();
  postMessage({ type, chart }, [chart.columns]);
}

// A chart for the next frame, when there is something new to show.
function offerView(force) {
  if (!viewWanted || (!force && M._tv_measures_rows() === viewRows)) return;
  viewWanted = false;
  sendView('view');
}

function series(step) {
  const parts = [];
  const rows = M._tv_measures_rows();
  for (let from = 0; from === 0 || from < rows; from += SERIES_PART) {
    const p = M._tv_measures_csv_part(from, SERIES_PART);
    parts.push(new Blob([M.HEAPU8.subarray(p, p + M._tv_measures_csv_length())]));
  }
  postMessage({ type: 'series', blob: new Blob(parts, { type: 'text/csv' }), step });
}

// Replays one change at its step.
function apply(c) {
  switch (c.type) {
    case 'setup':
      M._tv_set_controls(c.threshold, c.wiggle, c.hill ? 1 : 0);
      M._tv_new_world(c.cellSize, c.agents, c.tenCentres ? 1 : 0, c.width, c.height, c.seed >>> 0);
      M._tv_drop_picture();
      built = true;
      full = false;
      viewRows = -1;
      break;
    case 'controls': M._tv_set_controls(c.threshold, c.wiggle, c.hill ? 1 : 0); break;
    case 'down': M._tv_pointer_down(c.button); break;
    case 'move': M._tv_pointer_move(c.x, c.y); break;
    case 'up': M._tv_pointer_up(); break;
    case 'series': series(c.step); break;
    default: break;
  }
}

// Runs towards the next change (or the last step the shown world reached)
// for a turn, applying the changes whose step has come.
function run() {
  stepping = false;
  const until = performance.now() + TURN_MS;
  while (changes.length > 0 && performance.now() < until) {
    const c = changes[0];
    const at = built ? M._tv_step_count() : c.step;
    if (at < c.step && built && !full) {
      M._tv_steps(Math.min(c.step - at, 256));
      if (M._tv_measures_full()) {
        full = true;
        stopped = M._tv_step_count();
        postMessage({ type: 'full', step: stopped });
      }
      continue;
    }
    changes.shift();
    if (c.type !== 'to') apply(c);
  }
  offerView(false);
  go();
}

function handle(m) {
  switch (m.type) {
    case 'want':
      viewWanted = true;
      offerView(false);
      break;
    case 'chart':
      // What the page asks of the chart is answered at once, wherever the
      // replay is.
      switch (m.op) {
        case 'layout': M._tv_chart_layout(m.width, m.top, m.bottom, m.header, m.gap, m.shown, m.log ? 1 : 0,
          m.oneAxis ? 1 : 0); break;
        case 'point': M._tv_chart_point(m.x); break;
        case 'drag': M._tv_chart_drag(m.dx); break;
        case 'wheel': M._tv_chart_wheel(m.x, m.notches); break;
        case 'last': M._tv_chart_last(m.steps); break;
        case 'key': M._tv_chart_key(m.key); break;
        default: break;
      }
      sendView('chart');
      break;
    case 'pace':
      // Not a change of the world: how hard to chase it.
      pace = m.pace;
      wake();
      break;
    case 'setup':
      // A new world: what was still to replay of the old one is moot.
      changes.length = 0;
      changes.push(m);
      go();
      break;
    default:
      changes.push(m);
      if (m.type === 'series') wake();
      else go();
      break;
  }
}

serveEngine(handle);
