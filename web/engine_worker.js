// How every worker of the page starts: it loads the engine, holds the
// messages that come before the engine is ready and then hands each, in
// order, to the worker's own handler. A failure to load, or an abort of
// the engine (out of memory, say), is told to whoever started the worker,
// which replaces it.
'use strict';
importScripts('torvella.js');

// The engine, once loaded.
let M = null;

function serveEngine(handle, onReady) {
  const queue = [];
  onmessage = (e) => {
    if (!M) queue.push(e.data);
    else handle(e.data);
  };
  createTorvella({
    printErr: (t) => postMessage({ type: 'log', text: t }),
    onAbort: (what) => postMessage({ type: 'failed', message: String(what) }),
  }).then((m) => {
    M = m;
    if (onReady) onReady();
    while (queue.length) handle(queue.shift());
  }, (e) => postMessage({ type: 'failed', message: String(e && e.message ? e.message : e) }));
}
