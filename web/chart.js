// The measures chart: every measure of every step since the set-up, each
// in a panel of its own on its own scale, stacked on one step axis, or all
// on one axis (linear or logarithmic).
//
// The worker records the series where the world steps and works out what
// is shown (the steps, each panel's scale and ticks, and the pixel columns
// with the lowest, highest, first and last value of the steps in each);
// this only lays the chart out, turns that into pixels and passes on what
// the user does with the pointer, the wheel and the keys.
'use strict';
// eslint-disable-next-line no-unused-vars
class MeasuresChart {
  // The colours of the measures' lines and titles, as in the window.
  static COLOURS = ['rgb(200,0,0)', 'rgb(0,110,0)', 'rgb(0,0,200)', 'rgb(150,0,150)', 'rgb(190,120,0)'];
  static FONT = '12px system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif';
  static TOP = 8;          // above the plot area (or the first title)
  static RIGHT = 12;       // right of the plot area
  static GAP = 6;          // between a panel and the next one's title
  static TITLE_ROOM = 4;   // between a title's line and its panel
  static TICK = 4;
  static LINE = 15;        // the height of a line of text
  // The engine's keys (see tv_chart_key) by the key pressed.
  static KEYS = { ArrowLeft: 0, ArrowRight: 1, PageUp: 2, PageDown: 3, Home: 4, End: 5, '+': 6, '=': 6, '-': 7,
    0: 8 };

  // post(message): to the world's worker; files: {download(name, blob),
  // name(step, suffix)}.
  constructor(post, files) {
    this.post = post;
    this.files = files;
    this.canvas = document.getElementById('chart');
    this.ctx = this.canvas.getContext('2d');
    this.readout = document.getElementById('chartreadout');
    this.note = document.getElementById('chartnote');
    this.shown = [true, true, true, true, true];
    this.boxes = [];          // a check box a measure, made with the first chart
    this.chart = null;        // the newest {view, columns} from the worker
    this.drawing = false;     // an animation frame is booked
    this.busy = false;        // a command is with the worker
    this.pending = null;      // the newest point, the drags summed, other commands in order
    this.dragX = null;
    this.layoutKey = '';

    document.getElementById('oneaxis').addEventListener('change', () => this.layout());
    document.getElementById('logarithmic').addEventListener('change', () => this.layout());
    document.getElementById('chartlastshow').addEventListener('click', () => this.showLast());
    document.getElementById('chartlast').addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); this.showLast(); }
    });
    document.getElementById('chartwhole').addEventListener('click', () => this.send({ op: 'key', key: 8 }));
    document.getElementById('savechart').addEventListener('click', () => this.savePng());
    this.listen();
    new ResizeObserver(() => this.layout()).observe(this.canvas);
    this.layout();
  }

  // --- layout ---------------------------------------------------------------
  // The plot area in CSS pixels: room at the left for values up to 10^10
  // and the shared axis' title, at the bottom for the step labels and title.
  frame() {
    const w = Math.max(200, this.canvas.clientWidth), h = Math.max(150, this.canvas.clientHeight);
    const ctx = this.ctx;
    ctx.font = MeasuresChart.FONT;
    const left = Math.ceil(ctx.measureText('10000000000').width) + MeasuresChart.LINE + 8;
    return { w, h, left, right: w - MeasuresChart.RIGHT, bottom: h - 2 * MeasuresChart.LINE - 12 };
  }

  layout() {
    const f = this.frame();
    const ratio = window.devicePixelRatio || 1;
    const cw = Math.round(f.w * ratio), ch = Math.round(f.h * ratio);
    if (this.canvas.width !== cw || this.canvas.height !== ch) {
      this.canvas.width = cw;
      this.canvas.height = ch;
    }
    if (this.boxes.length) this.shown = this.boxes.map((b) => b.checked);
    const m = {
      op: 'layout', width: f.right - f.left + 1, top: MeasuresChart.TOP - MeasuresChart.TITLE_ROOM, bottom: f.bottom,
      header: MeasuresChart.LINE + MeasuresChart.TITLE_ROOM, gap: MeasuresChart.GAP,
      shown: this.shown.reduce((bits, on, i) => bits | (on ? 1 << i : 0), 0),
      log: document.getElementById('logarithmic').checked, oneAxis: document.getElementById('oneaxis').checked,
    };
    const key = JSON.stringify(m);
    if (key === this.layoutKey) return;
    this.layoutKey = key;
    this.send(m);
  }

  // --- the worker -------------------------------------------------------------
  // One command at a time: pointer moves come faster than a busy worker
  // answers, so the newest point replaces an older one and drags add up.
  send(m) {
    const p = this.pending || (this.pending = { point: null, drag: 0, rest: [] });
    if (m.op === 'point') p.point = m;
    else if (m.op === 'drag') p.drag += m.dx;
    else p.rest.push(m);
    this.flush();
  }

  flush() {
    const p = this.pending;
    if (this.busy || !p) return;
    let m = null;
    if (p.rest.length) m = p.rest.shift();
    else if (p.drag) { m = { op: 'drag', dx: p.drag }; p.drag = 0; }
    else if (p.point) { m = p.point; p.point = null; }
    if (!p.rest.length && !p.drag && !p.point) this.pending = null;
    if (!m) return;
    this.busy = true;
    this.post({ type: 'chart', ...m });
  }

  // A new worker (the first, or one that replaced a failed one): nothing
  // asked of the old one will be answered, and the new one is told the
  // layout.
  restart() {
    this.busy = false;
    this.pending = null;
    this.layoutKey = '';
    this.layout();
  }

  // A chart from the worker: an answer to a command, or with a frame.
  show(chart, answer) {
    this.chart = chart;
    if (answer) { this.busy = false; this.flush(); }
    if (!this.drawing) {
      this.drawing = true;
      requestAnimationFrame(() => { this.drawing = false; this.draw(); });
    }
  }

  // --- pointer, wheel and keys ---------------------------------------------
  plotX(e) {
    const r = this.canvas.getBoundingClientRect();
    return e.clientX - r.left - this.frame().left;
  }

  listen() {
    const c = this.canvas;
    c.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      c.setPointerCapture(e.pointerId);
      this.dragX = e.clientX;
    });
    c.addEventListener('pointermove', (e) => {
      if (this.dragX !== null) {
        this.send({ op: 'drag', dx: e.clientX - this.dragX });
        this.dragX = e.clientX;
      }
      const x = this.plotX(e), f = this.frame();
      this.send({ op: 'point', x: x >= 0 && x <= f.right - f.left ? x : -1 });
    });
    const release = () => { this.dragX = null; };
    c.addEventListener('pointerup', release);
    c.addEventListener('pointercancel', release);
    c.addEventListener('pointerleave', () => { if (this.dragX === null) this.send({ op: 'point', x: -1 }); });
    c.addEventListener('dblclick', () => this.send({ op: 'key', key: 8 }));
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      const per = e.deltaMode === 1 ? 3 : e.deltaMode === 2 ? 1 : 100;
      if (e.deltaY !== 0) {
        this.send({ op: 'wheel', x: this.plotX(e), notches: -e.deltaY / per });
      } else if (e.deltaX !== 0) {
        // Sideways: a tenth of the steps shown a notch, as a drag.
        const f = this.frame();
        this.send({ op: 'drag', dx: (-e.deltaX / per) * (f.right - f.left) / 10 });
      }
    }, { passive: false });
    c.addEventListener('keydown', (e) => {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const key = MeasuresChart.KEYS[e.key];
      if (key === undefined) return;
      e.preventDefault();
      this.send({ op: 'key', key });
    });
  }

  showLast() {
    const text = document.getElementById('chartlast').value.trim();
    const n = Number(text);
    if (!/^[0-9]+$/.test(text) || !(n >= 2)) {
      this.note.textContent = `'${text}' is not a number of steps: give a whole number from 2 on.`;
      return;
    }
    this.note.textContent = '';
    this.send({ op: 'last', steps: n });
  }

  savePng() {
    if (!this.chart) return;
    this.draw();
    this.canvas.toBlob((blob) => {
      const v = JSON.parse(this.chart.view);
      const step = v.rows > 0 ? v.last.step + 1 : 0;
      this.files.download(this.files.name(step, 'chart.png'), blob);
    }, 'image/png');
  }

  // --- drawing ------------------------------------------------------------------
  draw() {
    if (!this.chart) return;
    const v = JSON.parse(this.chart.view);
    if (!this.boxes.length) this.makeBoxes(v);
    const cols = new Float64Array(this.chart.columns);
    const n = v.titles.length;
    const per = 2 + 4 * n;
    const f = this.frame();
    const ctx = this.ctx;
    const ratio = this.canvas.width / f.w;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.font = MeasuresChart.FONT;
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = '#f4f5f6';
    ctx.fillRect(0, 0, f.w, f.h);
    const width = f.right - f.left + 1;
    const rowToX = (row) => ((row - v.from) / (v.to - v.from)) * (width - 1);
    const fraction = (s, value) => {
      if (!(s.high > s.low)) return 0.5;
      const x = s.log ? Math.log10(Math.max(value, 1)) : value;
      return (x - s.low) / (s.high - s.low);
    };
    const yOf = (a, value) => a.bottom - fraction(a.scale, value) * (a.bottom - a.top);
    const areas = [];
    for (const a of v.areas) if (a && !areas.some((b) => b.top === a.top)) areas.push(a);
    if (!areas.length && v.shared) areas.push(v.shared);
    const stepXs = v.stepTicks.map((s) => f.left + Math.round(rowToX(s - v.firstStep)));

    // Each area: white, the grid of the step ticks, a frame just outside it.
    for (const a of areas) {
      ctx.fillStyle = '#fff';
      ctx.fillRect(f.left, a.top, width, a.bottom - a.top + 1);
      ctx.strokeStyle = '#e8e8e8';
      ctx.lineWidth = 1;
      ctx.beginPath();
      for (const x of stepXs) { ctx.moveTo(x + 0.5, a.top); ctx.lineTo(x + 0.5, a.bottom + 1); }
      ctx.stroke();
      ctx.strokeStyle = '#000';
      ctx.strokeRect(f.left - 0.5, a.top - 0.5, width + 1, a.bottom - a.top + 2);
      ctx.beginPath();
      for (const x of stepXs) { ctx.moveTo(x + 0.5, a.bottom + 1); ctx.lineTo(x + 0.5, a.bottom + 1 + MeasuresChart.TICK); }
      ctx.stroke();
      this.valueAxis(a, yOf, f, width);
    }
    const span = { top: areas.length ? areas[0].top : MeasuresChart.TOP, bottom: areas.length ? areas[areas.length - 1].bottom : f.bottom };

    // The step axis: its labels under the last area, kept whole at the right.
    ctx.fillStyle = '#000';
    ctx.textAlign = 'left';
    v.stepTicks.forEach((s, i) => {
      const text = String(s), tw = ctx.measureText(text).width;
      ctx.fillText(text, Math.min(stepXs[i] - tw / 2, f.w - tw - 2), span.bottom + 6 + 11);
    });
    ctx.textAlign = 'center';
    ctx.fillText('step', f.left + width / 2, f.h - 4);

    if (v.shared) {
      ctx.save();
      ctx.translate(MeasuresChart.LINE - 2, (span.top + span.bottom) / 2);
      ctx.rotate(-Math.PI / 2);
      ctx.fillText(v.shared.scale.log ? 'value (logarithmic)' : 'value', 0, 0);
      ctx.restore();
    }
    const cursor = v.cursor;
    for (let m = 0; m < n; ++m) {
      const a = v.areas[m];
      if (!a) continue;
      if (!v.shared) {
        ctx.fillStyle = MeasuresChart.COLOURS[m];
        ctx.textAlign = 'left';
        ctx.fillText(`${v.titles[m]} (${v.units[m]})${a.scale.log ? ', logarithmic' : ''}`, f.left,
          a.top - MeasuresChart.TITLE_ROOM - 3);
        if (cursor) {
          ctx.textAlign = 'right';
          ctx.fillText(String(cursor.values[m]), f.right, a.top - MeasuresChart.TITLE_ROOM - 3);
        }
      }
      if (v.rows > 0) this.line(m, a, cols, per, n, f.left, yOf);
    }
    if (v.shared && !this.shown.some((on) => on)) {
      ctx.fillStyle = '#777';
      ctx.textAlign = 'center';
      ctx.fillText('Check a measure above to plot it.', f.left + width / 2, (span.top + span.bottom) / 2);
    }
    if (cursor) this.cursor(v, cursor, f, width, rowToX, yOf, span);
    this.read(v);
    // Where things are, for whoever checks the picture: the plot's columns,
    // each measure's rows (null when not shown) and the steps shown.
    this.canvas.dataset.layout = JSON.stringify({
      left: f.left, right: f.right, areas: v.areas.map((a) => (a ? [a.top, a.bottom] : null)),
      from: v.firstStep + v.from, to: v.firstStep + v.to,
    });
  }

  // The measures' check boxes, named as the engine names them.
  makeBoxes(v) {
    const list = document.getElementById('chartmeasures');
    this.boxes = v.titles.map((title, m) => {
      const label = document.createElement('label');
      label.className = 'check';
      label.title = `Shows or hides the panel of ${title}.`;
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = this.shown[m];
      box.dataset.measure = String(m);
      box.addEventListener('change', () => this.layout());
      const name = document.createElement('span');
      name.textContent = title;
      name.style.color = MeasuresChart.COLOURS[m];
      label.append(box, name);
      list.append(label);
      return box;
    });
  }

  valueAxis(a, yOf, f, width) {
    const ctx = this.ctx;
    ctx.textAlign = 'right';
    for (const [value, label] of a.scale.ticks) {
      const y = Math.round(yOf(a, value));
      if (y < a.top || y > a.bottom) continue;
      ctx.strokeStyle = '#e8e8e8';
      ctx.beginPath();
      ctx.moveTo(f.left, y + 0.5);
      ctx.lineTo(f.left + width, y + 0.5);
      ctx.stroke();
      ctx.strokeStyle = '#000';
      ctx.beginPath();
      ctx.moveTo(f.left - MeasuresChart.TICK, y + 0.5);
      ctx.lineTo(f.left - 1, y + 0.5);
      ctx.stroke();
      ctx.fillStyle = '#000';
      ctx.fillText(label, f.left - 6, y + 4);
    }
  }

  // Each column shows the lowest and highest value of the steps it covers,
  // so that no step is lost however long the run, joined to the columns
  // beside it by its first and last value.
  line(m, a, cols, per, n, left, yOf) {
    const ctx = this.ctx;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, a.top, this.frame().right - left + 1, a.bottom - a.top + 1);
    ctx.clip();
    ctx.strokeStyle = MeasuresChart.COLOURS[m];
    ctx.lineWidth = 1;
    ctx.beginPath();
    let last = null;
    for (let i = 0; i + per <= cols.length; i += per) {
      if (!cols[i]) continue;
      const x = left + cols[i + 1] + 0.5;
      const low = cols[i + 2 + m], high = cols[i + 2 + n + m];
      const first = cols[i + 2 + 2 * n + m], lastValue = cols[i + 2 + 3 * n + m];
      if (last) { ctx.moveTo(last[0], last[1]); ctx.lineTo(x, yOf(a, first)); }
      // A flat column still shows: at least a pixel high.
      const y0 = yOf(a, low), y1 = yOf(a, high);
      ctx.moveTo(x, Math.max(y0, y1) + 0.5);
      ctx.lineTo(x, Math.min(y0, y1) - 0.5);
      last = [x, yOf(a, lastValue)];
    }
    ctx.stroke();
    ctx.restore();
  }

  cursor(v, cursor, f, width, rowToX, yOf, span) {
    const x = f.left + rowToX(cursor.row) + 0.5;
    if (x < f.left - 0.5 || x > f.right + 1) return;
    const ctx = this.ctx;
    v.areas.forEach((a, m) => {
      if (!a) return;
      ctx.setLineDash([3, 3]);
      ctx.strokeStyle = '#555';
      ctx.beginPath();
      ctx.moveTo(x, a.top);
      ctx.lineTo(x, a.bottom + 1);
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.strokeStyle = MeasuresChart.COLOURS[m];
      ctx.fillStyle = '#fff';
      ctx.beginPath();
      ctx.arc(x, yOf(a, cursor.values[m]), 3, 0, 2 * Math.PI);
      ctx.fill();
      ctx.stroke();
    });
    // The step, in a box over the step axis' labels.
    const text = String(cursor.step);
    const tw = ctx.measureText(text).width + 8;
    const left = Math.max(0, Math.min(Math.round(x - tw / 2), f.w - tw - 1));
    const top = span.bottom + 4;
    ctx.fillStyle = '#fff';
    ctx.fillRect(left, top, tw, MeasuresChart.LINE + 4);
    ctx.strokeStyle = '#000';
    ctx.strokeRect(left + 0.5, top + 0.5, tw, MeasuresChart.LINE + 4);
    ctx.fillStyle = '#000';
    ctx.textAlign = 'center';
    ctx.fillText(text, left + tw / 2, top + 14);
  }

  // The text alternative: the step under the cursor, or else the last
  // step, and every measure's value there.
  read(v) {
    const at = v.cursor || v.last;
    let text = 'No steps yet.';
    if (at) {
      const values = v.titles.map((t, m) => `${t} ${at.values[m]}`).join(', ');
      text = `${v.cursor ? 'cursor at step' : 'step'} ${at.step}: ${values}`;
    }
    if (this.readout.textContent !== text) this.readout.textContent = text;
  }
}
