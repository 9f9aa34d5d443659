// A sweep run in the page, on as many Web Workers as the machine has cores
// (sweep_worker.js): the engine plans it, as the runner does, and each
// worker runs the runs it is handed one at a time, so that a worker that
// drew short runs takes more of them. The rows are put in run order, and
// the text that comes out is the runner's results file for the same sweep
// (its wall_seconds are the page's own).
import { startEngine } from './engine_module.js';

// The sweep options (the runner's names, as in a link: {seed: 3, steps:
// 300, sweep: ['threshold=0:180:90'], runs: 2}) as [name, value] pairs,
// one for each value of a list.
export function optionPairs(options) {
  const pairs = [];
  for (const [name, value] of Object.entries(options)) {
    for (const v of Array.isArray(value) ? value : [value]) pairs.push([name, String(v)]);
  }
  return pairs;
}

// Workers whose engine has loaded, kept from one sweep to the next (and
// started ahead by warm), so that a sweep does not wait for each worker to
// load and compile the engine again. A sweep that is cancelled or fails
// ends its workers instead.
const idle = [];

function newWorker(base) { return startEngine(new Worker(new URL('sweep_worker.js', base)), base); }

// Starts up to n workers ahead of a sweep.
export function warm(n = navigator.hardwareConcurrency || 2, base = new URL('.', import.meta.url)) {
  while (idle.length < n) idle.push(newWorker(base));
}

// Whether a sweep runs: `busy` tells each start and end of one ('change'),
// so that the page can leave the processor to it meanwhile.
let running = 0;
export const busy = new EventTarget();
export function sweeping() { return running > 0; }

// Runs the sweep `pairs` describes. onPlan(plan) hears the plan first,
// onRow(run, row, done) each row as it comes; `signal` (an AbortSignal)
// cancels. Resolves to {plan, text}, or rejects with the runner's message
// for options it would refuse.
export function runSweep(pairs, { workers = navigator.hardwareConcurrency || 2, onPlan = () => {},
  onRow = () => {}, signal = null, base = new URL('.', import.meta.url) } = {}) {
  ++running;
  busy.dispatchEvent(new Event('change'));
  return new Promise((resolve, reject) => {
    const pool = [];
    let plan = null;
    let next = 0;
    let done = 0;
    let rows = [];
    let over = false;
    const end = (error, value) => {
      if (over) return;
      over = true;
      --running;
      busy.dispatchEvent(new Event('change'));
      for (const w of pool) {
        if (error) {
          w.terminate();
        } else {
          w.onmessage = null;
          w.onerror = null;
          idle.push(w);
        }
      }
      if (signal) signal.removeEventListener('abort', cancel);
      if (error) reject(error);
      else resolve(value);
    };
    const cancel = () => end(new Error('the sweep was cancelled'));
    if (signal) {
      if (signal.aborted) { cancel(); return; }
      signal.addEventListener('abort', cancel);
    }
    const give = (w) => {
      if (next < plan.runs) w.postMessage({ type: 'run', run: next++ });
    };
    const start = (first) => {
      plan = first;
      rows = new Array(plan.runs);
      onPlan(plan);
      if (plan.runs === 0) { end(null, { plan, text: `${plan.header}\n` }); return; }
      // No more workers than runs: the rest would only load the engine.
      while (pool.length > Math.min(workers, plan.runs)) idle.push(pool.pop());
      for (const w of pool) {
        if (w !== pool[0]) w.postMessage({ type: 'plan', pairs });
        give(w);
      }
    };
    const count = Math.max(1, Math.floor(workers));
    for (let i = 0; i < count; ++i) {
      const w = idle.length > 0 ? idle.pop() : newWorker(base);
      pool.push(w);
      w.onmessage = (e) => {
        const m = e.data;
        if (over) return;
        if (m.type === 'plan') {
          if (plan) return;
          if (m.plan.error !== undefined) { end(new Error(m.plan.error)); return; }
          start(m.plan);
        } else if (m.type === 'row') {
          rows[m.run] = m.row;
          ++done;
          onRow(m.run, m.row, done);
          if (done === plan.runs) end(null, { plan, text: `${plan.header}\n${rows.join('')}` });
          else give(w);
        } else if (m.type === 'failed') {
          end(new Error(`a run of the sweep stopped: ${m.message}`));
        }
      };
      w.onerror = (e) => {
        e.preventDefault();
        end(new Error(`a run of the sweep stopped: ${e.message || 'its script failed'}`));
      };
    }
    // The first worker plans; the others plan once it has answered (a
    // refused sweep is refused once).
    pool[0].postMessage({ type: 'plan', pairs });
  });
}
