// The engine's WebAssembly, compiled once for the page and handed to every
// worker that runs it (engine_worker.js): a compiled module goes to a
// worker without being fetched or compiled again, so a worker, a sweep's
// above all, starts in the time it takes to instantiate it. Resolves to
// null where it cannot be compiled here; each worker then loads it itself.
let compiled = null;

export function engineModule(base) {
  if (!compiled) {
    const url = new URL('torvella.wasm', base);
    const whole = () => fetch(url).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    // Streaming needs the server to call the file application/wasm.
    compiled = (typeof WebAssembly.compileStreaming === 'function'
      ? WebAssembly.compileStreaming(fetch(url)).catch(whole) : whole()).catch(() => null);
  }
  return compiled;
}

// Starts `worker` on the compiled engine: its first message, which it waits
// for before it loads the engine (see serveEngine).
export function startEngine(worker, base) {
  engineModule(base).then((module) => worker.postMessage({ type: 'engine', module }));
  return worker;
}
