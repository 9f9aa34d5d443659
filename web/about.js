// The page's explanation of the model: the "about the model" panel and a
// help text on every control that sets a parameter. What a parameter is,
// what it accepts and its default come from the engine's parameter table,
// the one the runner's help and messages are made from; the cells a
// walker senses come from the model's own sensing window. Only what a
// setting changes, in plain words, is said here.

// What each setting changes, and the controls that set it, by the
// runner's option name.
const SETTINGS = {
  threshold: {
    controls: ['threshold'],
    effect: 'How far to either side of its heading a walker senses: at 0 only the cell straight ahead, up to 44° '
      + 'the cells ahead and beside, from 90° the sides too. From about 158° it senses mostly the cell behind it and '
      + 'rocks back and forth. It is also the largest random turn of a walker that senses no chemical.',
  },
  wiggle: {
    controls: ['wiggle'],
    effect: 'The largest random turn, either way, a walker adds after following chemical: at 0 it follows a trail '
      + 'exactly; larger values make the trails wander and spread.',
  },
  selection: {
    controls: ['selroulette', 'selhill'],
    effect: 'Roulette wheel picks a sensed cell with a chance in proportion to its chemical, so walkers now and then '
      + 'leave a trail and more trails stay alive; hill climbing always takes the richest cell, so walkers crowd onto '
      + 'a few trails, which can freeze.',
  },
  agents: {
    controls: ['agents'],
    effect: 'How many walkers the set-up places, each on a random cell with a random heading. More walkers lay more '
      + 'chemical and find each other\'s tracks sooner.',
  },
  'cell-size': {
    controls: ['cellsize'],
    effect: 'The side of a cell in pixels. The drawing keeps its size, so larger cells give a coarser grid of '
      + 'fewer cells (4 gives 101 × 101 on 404 × 404 pixels).',
  },
  centres: {
    controls: ['tencentres'],
    effect: 'Ten green centre cells at random places, or one in the middle. They only change the picture: no rule '
      + 'reads them.',
  },
  width: { controls: ['width'], effect: 'The drawing\'s width in pixels; with the cell size it sets the grid\'s columns.' },
  height: { controls: ['height'], effect: 'The drawing\'s height in pixels; with the cell size it sets the grid\'s rows.' },
  seed: {
    controls: ['seed'],
    effect: 'The random generator\'s seed: the same seed and settings give the same world, step for step, here, in the '
      + 'window, in Python and with torvella-sim. Empty: a new seed at each set-up.',
  },
};

// The option that a control sets ("cell-size" for the cell size entry).
export function optionOf(control) {
  return Object.keys(SETTINGS).find((option) => SETTINGS[option].controls.includes(control));
}

const capital = (t) => t.charAt(0).toUpperCase() + t.slice(1);

// "Angle threshold in degrees: a whole number from 0 to 180, 25 unless set."
function summary(p) {
  return `${capital(p.what)}: ${p.accepts}${p.default !== undefined ? `; ${p.default} unless set` : ''}.`;
}

// Fills in the help texts, and the sliders' ranges, from the engine's
// parameter table.
export async function explainParameters(engine) {
  const list = await engine.ask('parameters');
  const dl = document.getElementById('parameterhelp');
  dl.replaceChildren();
  for (const p of list) {
    const { effect = '', controls = [] } = SETTINGS[p.option] || {};
    for (const id of controls) {
      const el = document.getElementById(id);
      if (!el) continue;
      el.title = `${summary(p)} ${effect}`;
      // A slider spans the parameter's whole range; a label that shows
      // it ("cell size, 1 to 10") has it written by the table.
      if (el.type === 'range' && p.low !== undefined) {
        el.min = String(p.low);
        el.max = String(p.high);
      }
      const range = document.querySelector(`[data-range-of="${id}"]`);
      if (range && p.range) range.textContent = `, ${p.range}`;
    }
    const dt = document.createElement('dt');
    dt.textContent = p.what;
    const dd = document.createElement('dd');
    dd.textContent = `${effect} (${summary(p)})`;
    dl.append(dt, dd);
  }
}

const CELL = 30;

// A 3 × 3 block of cells round a walker heading `heading` degrees, the
// cells it senses dark; `cells` are the model's [dx, dy] offsets.
function drawSensing(canvas, heading, cells, threshold) {
  const c = canvas.getContext('2d');
  const dark = getComputedStyle(canvas).getPropertyValue('--sensed').trim() || '#555';
  const light = getComputedStyle(canvas).getPropertyValue('--unsensed').trim() || '#f0f0f0';
  c.clearRect(0, 0, canvas.width, canvas.height);
  for (let dy = -1; dy <= 1; ++dy) {
    for (let dx = -1; dx <= 1; ++dx) {
      const on = cells.some(([x, y]) => x === dx && y === dy);
      c.fillStyle = on ? dark : light;
      c.fillRect((dx + 1) * CELL, (dy + 1) * CELL, CELL - 1, CELL - 1);
    }
  }
  const mid = 1.5 * CELL - 0.5;
  c.fillStyle = '#d00';
  c.beginPath();
  c.arc(mid, mid, CELL * 0.3, 0, 2 * Math.PI);
  c.fill();
  const a = (heading * Math.PI) / 180;
  c.strokeStyle = '#0a0';
  c.lineWidth = 3;
  c.beginPath();
  c.moveTo(mid, mid);
  c.lineTo(mid + Math.cos(a) * CELL * 1.2, mid + Math.sin(a) * CELL * 1.2);
  c.stroke();
  canvas.setAttribute('aria-label', `a walker heading ${heading}° senses ${cells.length} of its 8 neighbour cells `
    + `at an angle threshold of ${threshold}°`);
  canvas.dataset.sensed = JSON.stringify(cells);
}

// The pictures of the cells sensed at the threshold, from the engine.
export async function showSensing(engine, threshold) {
  const shown = [];
  for (const heading of [0, 20]) {
    const cells = await engine.ask('sensed', { threshold, heading });
    drawSensing(document.getElementById(`sensed${heading}`), heading, cells, threshold);
    shown.push(cells.length);
  }
  document.getElementById('sensednote').textContent = `The cells sensed at an angle threshold of ${threshold}°: `
    + `${shown[0]} heading along the grid, ${shown[1]} heading between two of its directions.`;
}
