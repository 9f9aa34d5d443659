// How every worker of the page starts: it waits for the engine's compiled
// module from whoever started it (its first message, {type: 'engine',
// module}; see engine_module.js), loads the engine from it (or, with no
// module, fetches and compiles it itself), holds the messages that come
// before the engine is ready and then hands each, in order, to the
// worker's own handler. A failure to load, or an abort of the engine (out
// of memory, say), is told to whoever started the worker, which replaces
// it.
'use strict';
importScripts('torvella.js');

// The engine, once loaded, and the module it was loaded from (or null).
let M = null;
let engineModule = null;

// Starts a worker of this one's (the measures' worker) on the same module.
function startEngine(worker) {
  worker.postMessage({ type: 'engine', module: engineModule });
  return worker;
}

function serveEngine(handle, onReady) {
  const queue = [];
  let loading = false;
  const failed = (e) => postMessage({ type: 'failed', message: String(e && e.message ? e.message : e) });
  const load = (module) => {
    engineModule = module;
    const options = {
      printErr: (t) => postMessage({ type: 'log', text: t }),
      onAbort: (what) => postMessage({ type: 'failed', message: String(what) }),
    };
    if (module) {
      options.instantiateWasm = (imports, done) => {
        WebAssembly.instantiate(module, imports).then((instance) => done(instance, module), failed);
        return {};
      };
    }
    createTorvella(options).then((m) => {
      M = m;
      if (onReady) onReady();
      while (queue.length) handle(queue.shift());
    }, failed);
  };
  onmessage = (e) => {
    if (!loading && e.data && e.data.type === 'engine') {
      loading = true;
      load(e.data.module || null);
    } else if (!M) {
      queue.push(e.data);
    } else {
      handle(e.data);
    }
  };
}
