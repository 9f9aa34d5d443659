// Torvella's engine as an ES module: the page's WebAssembly world, for a
// course page, a notebook or the browser's console.
//
//   import * as torvella from './torvella.mjs';
//   const { png, csv } = await torvella.run({ seed: 3, steps: 300, 'cell-size': 2 });
//   const w = await torvella.world({ seed: 3, agents: 500 });
//   await w.step(100);
//   const chemical = await w.chemical();   // Int32Array, w.columns * w.rows
//
// Options are named as the runner's (torvella-sim --cell-size 2 is
// {'cell-size': 2}) and checked by the runner's own rules, in the engine:
// a bad one rejects with the runner's message. Each world runs in a Web
// Worker of its own (worker.js beside this file), so stepping never holds
// up the page; every call returns a promise. The page loads this module
// too, and on the page `window.torvella` is this module.

import { startEngine } from './engine_module.js';
import { optionPairs, runSweep } from './sweep.js';

const base = new URL('.', import.meta.url);

// One Web Worker running the engine: commands go in, and each question
// (`ask`) is answered by id. Messages that are not answers (the page's
// frames) go to onMessage; a worker that fails rejects what it was asked
// and goes to onFail.
export class Engine {
  constructor({ onMessage = () => {}, onFail = () => {} } = {}) {
    this.worker = startEngine(new Worker(new URL('worker.js', base)), base);
    this.pending = new Map();
    this.lastId = 0;
    this.failed = false;
    this.worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'answer') {
        const p = this.pending.get(m.id);
        this.pending.delete(m.id);
        if (!p) return;
        if (m.error !== undefined) p.reject(new Error(m.error));
        else p.resolve(m.value);
      } else if (m.type === 'failed') {
        this.fail(m.message);
      } else {
        onMessage(e);
      }
    };
    this.worker.onerror = (e) => {
      e.preventDefault();
      this.fail(e.message || 'its script failed');
    };
    this.worker.onmessageerror = () => this.fail('a message could not be read');
    this.onFail = onFail;
  }

  // A command that is not answered.
  send(message, transfer = []) {
    if (!this.failed) this.worker.postMessage(message, transfer);
  }

  // A question, answered by the engine's value or refused with its message.
  ask(op, args = {}) {
    if (this.failed) return Promise.reject(new Error('the world stopped and cannot go on'));
    const id = ++this.lastId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ type: 'ask', id, op, ...args });
    });
  }

  fail(why) {
    if (this.failed) return;
    this.failed = true;
    this.worker.terminate();
    for (const p of this.pending.values()) p.reject(new Error(`the world stopped and cannot go on (${why})`));
    this.pending.clear();
    this.onFail(why);
  }

  close() {
    this.failed = true;
    this.worker.terminate();
    for (const p of this.pending.values()) p.reject(new Error('the world was closed'));
    this.pending.clear();
  }
}

// Options as [name, value] pairs, as a link carries them.
function pairsOf(options) {
  if (options === null || typeof options !== 'object') throw new TypeError('options are an object, such as {seed: 3}');
  return Object.entries(options).map(([k, v]) => [k, String(v)]);
}

// Questions that need no world are asked of one shared engine.
let spare = null;
function spareEngine() {
  if (!spare || spare.failed) spare = new Engine();
  return spare;
}

// The options checked by the runner's rules: {seed (null when not given),
// steps, agents, cellSize, tenCentres, width, height, threshold, wiggle,
// hill}; rejects with the runner's message.
export async function parse(options = {}) {
  const v = await spareEngine().ask('parse', { pairs: pairsOf(options) });
  if (v.error) throw new Error(v.error);
  return v;
}

// The world's parameters as the runner names them: [{option, what,
// accepts, low, high, range, default}], low and high only for a range of
// whole numbers, range ("1 to 10") for any number, the seed without a
// default.
export function parameters() {
  return spareEngine().ask('parameters');
}

// The neighbour cells an agent heading `heading` degrees (0 is along +x,
// 90 along +y, down the screen) senses at an angle threshold, in the order
// it reads them: [[dx, dy], ...].
// The threshold is checked as the runner checks --threshold.
export async function sensed(threshold, heading = 0) {
  if (!Number.isInteger(heading)) throw new RangeError('the heading is a whole number of degrees');
  const v = await parse({ threshold });
  return spareEngine().ask('sensed', { threshold: v.threshold, heading });
}

function randomSeed() {
  const a = new Uint32Array(1);
  crypto.getRandomValues(a);
  return a[0];
}

// A world of its own, in its own worker.
export class World {
  constructor(engine, values, size) {
    this.engine = engine;
    // The seed it was built from, its set-up and its grid's size in cells.
    this.seed = values.seed;
    this.setup = values;
    this.columns = size.columns;
    this.rows = size.rows;
  }

  // Runs n steps; resolves to {step, marked}: the steps since the set-up
  // and the marked count of the last. A world stops short where the
  // measures of every step have filled their room (some 70 million steps).
  step(n = 1) {
    if (!Number.isInteger(n) || n < 0) return Promise.reject(new RangeError('step takes a whole number of steps from 0'));
    return this.engine.ask('step', { n });
  }

  // The steps since the set-up and the last step's marked count.
  async state() { return this.engine.ask('step', { n: 0 }); }
  async marked() { return (await this.state()).marked; }

  // The step controls from the next step on, checked as the runner checks
  // them: {threshold, wiggle, selection: 'roulette' | 'hill'}; what is not
  // given stays.
  async controls(options) {
    const keep = { threshold: this.setup.threshold, wiggle: this.setup.wiggle,
      selection: this.setup.hill ? 'hill' : 'roulette' };
    const v = await parse({ ...keep, ...options });
    await this.engine.ask('controls', { threshold: v.threshold, wiggle: v.wiggle, hill: v.hill });
    Object.assign(this.setup, { threshold: v.threshold, wiggle: v.wiggle, hill: v.hill });
  }

  // Every measure of every step since the set-up, a Float64Array for each
  // column of the runner's --csv: {step, marked, trails, ...}.
  async measures() {
    const { names, values } = await this.engine.ask('measures');
    const data = new Float64Array(values);
    const count = names.length - 1;
    const rows = data.length / count;
    const out = { [names[0]]: Float64Array.from({ length: rows }, (_, i) => i) };
    names.slice(1).forEach((name, m) => {
      const column = new Float64Array(rows);
      for (let i = 0; i < rows; ++i) column[i] = data[i * count + m];
      out[name] = column;
    });
    return out;
  }

  // Every cell's chemical level, row by row: an Int32Array of columns * rows.
  async chemical() { return new Int32Array(await this.engine.ask('chemical')); }

  // Every agent's cell and heading in degrees: {column, row, heading},
  // an Int32Array each.
  async agents() {
    const all = new Int32Array(await this.engine.ask('agents'));
    const n = all.length / 3;
    const out = { column: new Int32Array(n), row: new Int32Array(n), heading: new Int32Array(n) };
    for (let i = 0; i < n; ++i) {
      out.column[i] = all[3 * i];
      out.row[i] = all[3 * i + 1];
      out.heading[i] = all[3 * i + 2];
    }
    return out;
  }

  // The picture as the runner's --png writes it.
  async png() { return new Uint8Array(await this.engine.ask('png')); }

  // The series as the runner's --csv writes it.
  csv() { return this.engine.ask('csv'); }

  // Lets the worker go; the world answers nothing after.
  close() { this.engine.close(); }
}

// Builds a world from the runner's options ({seed, agents, 'cell-size',
// centres, width, height, threshold, wiggle, selection}); given steps,
// runs it to that step. Without a seed it takes a random one (world.seed).
export async function world(options = {}) {
  const v = await parse(options);
  if (v.seed === null) v.seed = randomSeed();
  const engine = new Engine();
  try {
    const size = await engine.ask('world', { values: v });
    const w = new World(engine, v, size);
    if ('steps' in options) await w.step(v.steps);
    return w;
  } catch (e) {
    engine.close();
    throw e;
  }
}

// One run as `torvella-sim --png P --csv C` with these options makes it:
// resolves to {png: Uint8Array, csv: string, seed}, the bytes of the
// runner's two files. Without steps it runs the runner's default.
export async function run(options = {}) {
  const v = await parse(options);
  const w = await world({ ...options, steps: v.steps });
  try {
    return { png: await w.png(), csv: await w.csv(), seed: w.seed };
  } finally {
    w.close();
  }
}

// A sweep as the runner's sweep options describe it ({seed, steps, runs,
// sweep: ['threshold=0:180:90', ...], ...}; an option given more than once
// as a list), run on a Web Worker per core (sweep.js), resolving to the
// text of the runner's results file for it (wall_seconds the page's own).
export async function sweep(options = {}) {
  if (options === null || typeof options !== 'object') throw new TypeError('options are an object, such as {seed: 3}');
  return (await runSweep(optionPairs(options), { base })).text;
}
