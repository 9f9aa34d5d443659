#!/usr/bin/env node
// torvella-sim under Node.js: node torvella-sim.js [options], as the native
// runner takes them.
//
// The runner itself (torvella-sim-core.js, sim/main.cpp compiled to
// WebAssembly) runs in a worker thread. A runner on this thread would hold
// it from the first step to the last, so a signal could only kill it where
// it stands, leaving its temporaries behind; here this thread stays free:
// it counts the signals that ask to stop in memory the runner reads at its
// clean points (as the native runner counts them in its signal handler),
// and when the runner has ended, however it ended, it removes any
// temporary of the runner's that is still there.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Worker } = require('worker_threads');

// The signals the native runner turns into stop requests. SIGPIPE is
// left out: Node.js ignores it, and a write to a closed pipe fails instead.
const STOP_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGUSR1', 'SIGUSR2', 'SIGXCPU', 'SIGALRM'];

// Written straight to the descriptor, as the runner writes: a stream on
// it would make it non-blocking under the runner's feet.
const say = (line) => fs.writeSync(2, `torvella-sim: ${line}\n`);

const stop = new Int32Array(new SharedArrayBuffer(8));  // requests, last signal
const temporaries = new Set();

const worker = new Worker(path.join(__dirname, 'torvella-sim-core.js'), {
  argv: process.argv.slice(2),
  workerData: { torvellaRunner: { stop: stop.buffer } },
});

for (const name of STOP_SIGNALS) {
  process.on(name, () => {
    Atomics.store(stop, 1, os.constants.signals[name]);
    Atomics.add(stop, 0, 1);
  });
}

worker.on('message', (m) => {
  if (m && m.what === 'made') temporaries.add(m.path);
  if (m && m.what === 'gone') temporaries.delete(m.path);
});

let failed = null;
worker.on('error', (e) => {
  failed = e;
});

worker.on('exit', (code) => {
  for (const p of temporaries) {
    try {
      fs.unlinkSync(p);
    } catch (e) {
      // Already gone.
    }
  }
  if (failed) {
    say(`failed: ${failed && failed.message ? failed.message : failed}`);
    if (code === 0) code = 1;
  }
  process.exitCode = code;
});
