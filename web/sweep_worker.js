// One of the Web Workers a sweep in the page runs on (sweep.js): it plans
// the sweep from its options, as every one of them does, then runs the
// runs it is given, one at a time, answering each with its results row.
'use strict';
importScripts('engine_worker.js');

function withText(text, fn) {
  const n = M.lengthBytesUTF8(text) + 1;
  const p = M._malloc(n);
  M.stringToUTF8(text, p, n);
  try { return fn(p); } finally { M._free(p); }
}

function handle(m) {
  if (m.type === 'plan') {
    const plan = JSON.parse(withText(JSON.stringify(m.pairs), (p) => M.UTF8ToString(M._tv_sweep_plan(p))));
    postMessage({ type: 'plan', plan });
  } else if (m.type === 'run') {
    postMessage({ type: 'row', run: m.run, row: M.UTF8ToString(M._tv_sweep_row(m.run)) });
  }
}

serveEngine(handle);
