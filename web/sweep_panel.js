// The page's sweep panel: the runner's sweep options in, the results rows
// out (as a table, a file and a plot), run by sweep.js on every core. A
// link with sweep= or runs= fills the panel in and opens it, without
// running it. The same sweep is torvella.sweep(options) (torvella.mjs) for
// scripts.
import { runSweep, warm } from './sweep.js';

const $ = (id) => document.getElementById(id);
// The options the panel's own entries give, by the runner's names.
const FIELDS = [['runs', 'sweepruns'], ['steps', 'sweepsteps'], ['seed', 'sweepseed'],
  ['average-from', 'sweepaverage'], ['stop-when-frozen', 'sweepfrozen'], ['record-every', 'sweeprecord']];
const COLOURS = ['#1f6f3f', '#a4161a', '#1d4e89', '#b8860b', '#6a3d9a', '#008080', '#d2691e', '#555'];

let controller = null;  // the sweep under way
let result = null;      // {plan, text} of the last sweep done
let started = 0;

function randomSeed() {
  const a = new Uint32Array(1);
  crypto.getRandomValues(a);
  return String(a[0]);
}

// The panel's entries as [name, value] pairs; an empty seed is drawn anew.
function panelPairs() {
  if ($('sweepseed').value.trim() === '') $('sweepseed').value = randomSeed();
  const pairs = [];
  for (const line of $('sweepaxes').value.split('\n')) {
    if (line.trim() !== '') pairs.push(['sweep', line.trim()]);
  }
  for (const item of $('sweepfixed').value.split(/\s+/)) {
    if (item === '') continue;
    const eq = item.indexOf('=');
    pairs.push(eq < 0 ? [item, ''] : [item.slice(0, eq), item.slice(eq + 1)]);
  }
  for (const [name, id] of FIELDS) {
    const v = $(id).value.trim();
    if (v !== '') pairs.push([name, v]);
  }
  return pairs;
}

// A link's sweep into the entries.
function fillFromLink(params) {
  const axes = params.getAll('sweep');
  $('sweepaxes').value = axes.join('\n');
  const fixed = [];
  for (const [name, value] of params) {
    const field = FIELDS.find(([n]) => n === name);
    if (field) $(field[1]).value = value;
    else if (name !== 'sweep') fixed.push(`${name}=${value}`);
  }
  $('sweepfixed').value = fixed.join(' ');
  $('sweeppanel').open = true;
  $('sweepstatus').textContent = 'from the link: not run yet';
}

function status(text) { $('sweepstatus').textContent = text; }

function running(on) {
  $('sweeprun').disabled = on;
  $('sweepcancel').disabled = !on;
}

// The results text as rows of fields, the header first.
function table(text) {
  return text.split('\n').filter((l) => l !== '').map((l) => l.split(','));
}

// Every column but wall_seconds, the page's own time.
function showTable(rows) {
  const t = $('sweeptable');
  t.textContent = '';
  if (rows.length === 0) return;
  const keep = rows[0].map((name, i) => (name === 'wall_seconds' ? -1 : i)).filter((i) => i >= 0);
  const head = t.createTHead().insertRow();
  for (const i of keep) {
    const th = document.createElement('th');
    th.textContent = rows[0][i];
    head.appendChild(th);
  }
  const body = t.createTBody();
  for (const row of rows.slice(1)) {
    const tr = body.insertRow();
    for (const i of keep) tr.insertCell().textContent = row[i];
  }
}

function option(select, value, label) {
  const o = document.createElement('option');
  o.value = value;
  o.textContent = label;
  select.appendChild(o);
}

// The plot's choices: the measured columns, the swept parameters.
function fillChoices(plan) {
  const header = plan.header.split(',');
  const measures = header.slice(header.indexOf('sweep_id') + 1).filter((c) => c !== 'wall_seconds');
  const m = $('sweepmeasure');
  const x = $('sweepx');
  const by = $('sweepby');
  // The choices made for an earlier sweep stay where they still apply;
  // the first time, a line for each value of the second axis.
  const first = by.options.length === 0;
  const kept = [m.value, x.value, by.value];
  for (const s of [m, x, by]) s.textContent = '';
  for (const c of measures) option(m, c, c);
  option(by, '', 'nothing (one line)');
  for (const a of plan.axes) {
    option(x, a.name, a.name);
    option(by, a.name, a.name);
  }
  if (measures.includes(kept[0])) m.value = kept[0];
  else if (measures.includes('final_marked')) m.value = 'final_marked';
  if (plan.axes.some((a) => a.name === kept[1])) x.value = kept[1];
  if (!first && (kept[2] === '' || plan.axes.some((a) => a.name === kept[2]))) by.value = kept[2];
  else if (plan.axes.length > 1) by.value = plan.axes[1].name;
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const h = v.length >> 1;
  return v.length % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The measure against the swept parameter: per value of the line's axis,
// the median over the rows at each value of x, the lowest to the highest
// shaded.
function plot() {
  const c = $('sweepplot');
  const g = c.getContext('2d');
  g.clearRect(0, 0, c.width, c.height);
  if (!result || result.plan.axes.length === 0) return;
  const { plan } = result;
  const rows = table(result.text);
  const header = rows[0];
  const col = (name) => header.indexOf(name.replace(/-/g, '_'));
  const xAxis = plan.axes.find((a) => a.name === $('sweepx').value) || plan.axes[0];
  const byAxis = plan.axes.find((a) => a.name === $('sweepby').value && a !== xAxis);
  const mCol = header.indexOf($('sweepmeasure').value);
  const xCol = col(xAxis.name);
  const byCol = byAxis ? col(byAxis.name) : -1;
  if (mCol < 0 || xCol < 0) return;
  const lines = byAxis ? byAxis.values : [''];
  const groups = new Map();
  let low = Infinity;
  let high = -Infinity;
  for (const row of rows.slice(1)) {
    const v = Number(row[mCol]);
    const key = `${byCol >= 0 ? row[byCol] : ''}\u0000${row[xCol]}`;
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(v);
    low = Math.min(low, v);
    high = Math.max(high, v);
  }
  if (!(low <= high)) return;
  if (low === high) { low -= 1; high += 1; }
  const left = 60;
  const right = c.width - 10;
  const top = 10;
  const bottom = c.height - 40;
  const n = xAxis.values.length;
  const px = (i) => (n === 1 ? (left + right) / 2 : left + (i * (right - left)) / (n - 1));
  const py = (v) => bottom - ((v - low) * (bottom - top)) / (high - low);
  g.strokeStyle = '#888';
  g.fillStyle = '#1d232a';
  g.font = '11px system-ui, sans-serif';
  g.beginPath();
  g.moveTo(left, top);
  g.lineTo(left, bottom);
  g.lineTo(right, bottom);
  g.stroke();
  g.textAlign = 'right';
  for (const v of [low, (low + high) / 2, high]) g.fillText(String(Math.round(v * 100) / 100), left - 4, py(v) + 4);
  g.textAlign = 'center';
  const every = Math.max(1, Math.ceil(n / 12));
  xAxis.values.forEach((t, i) => { if (i % every === 0) g.fillText(t, px(i), bottom + 14); });
  g.fillText(`${$('sweepmeasure').value} against ${xAxis.name}` + (byAxis ? `, a line for each ${byAxis.name}` : ''),
    (left + right) / 2, bottom + 32);
  lines.forEach((line, li) => {
    const points = [];
    xAxis.values.forEach((t, i) => {
      const v = groups.get(`${byCol >= 0 ? line : ''}\u0000${t}`);
      if (v) points.push([px(i), py(median(v)), py(Math.min(...v)), py(Math.max(...v))]);
    });
    if (points.length === 0) return;
    const colour = COLOURS[li % COLOURS.length];
    g.globalAlpha = 0.18;
    g.fillStyle = colour;
    g.beginPath();
    points.forEach(([x, , , hi], i) => (i ? g.lineTo(x, hi) : g.moveTo(x, hi)));
    for (let i = points.length - 1; i >= 0; --i) g.lineTo(points[i][0], points[i][2]);
    g.closePath();
    g.fill();
    g.globalAlpha = 1;
    g.strokeStyle = colour;
    g.lineWidth = 2;
    g.beginPath();
    points.forEach(([x, y], i) => (i ? g.lineTo(x, y) : g.moveTo(x, y)));
    g.stroke();
    g.lineWidth = 1;
    if (byAxis) {
      g.textAlign = 'left';
      g.fillText(`${byAxis.name} ${line}`, right - 120, top + 12 + 14 * li);
    }
  });
}

async function start() {
  if (controller) return;
  controller = new AbortController();
  running(true);
  $('sweepsave').disabled = true;
  $('sweepprogress').value = 0;
  status('planning…');
  started = performance.now();
  try {
    result = await runSweep(panelPairs(), {
      signal: controller.signal,
      onPlan: (plan) => {
        $('sweepprogress').max = Math.max(1, plan.runs);
        status(`0 of ${plan.runs} runs`);
      },
      onRow: (run, row, done) => {
        $('sweepprogress').value = done;
        status(`${done} of ${$('sweepprogress').max} runs`);
      },
    });
    const seconds = (performance.now() - started) / 1000;
    status(`${result.plan.runs} runs done in ${seconds.toFixed(1)} s on ${navigator.hardwareConcurrency || 2} workers`);
    $('sweepsave').disabled = false;
    showTable(table(result.text));
    fillChoices(result.plan);
    plot();
  } catch (e) {
    status(e.message);
  } finally {
    controller = null;
    running(false);
  }
}

function save() {
  if (!result) return;
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([result.text], { type: 'text/csv' }));
  a.download = `torvella-sweep-${result.plan.id}.csv`;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

$('sweeprun').addEventListener('click', start);
// The workers load the engine while the reader fills the panel in.
$('sweeppanel').addEventListener('toggle', () => { if ($('sweeppanel').open) warm(); });
$('sweepcancel').addEventListener('click', () => { if (controller) controller.abort(); });
$('sweepsave').addEventListener('click', save);
for (const id of ['sweepmeasure', 'sweepx', 'sweepby']) $(id).addEventListener('change', plot);

const params = new URLSearchParams(location.search);
if (params.has('sweep') || params.has('runs')) fillFromLink(params);
