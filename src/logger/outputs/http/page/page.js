// The logger's page: the meters now, live, and a day of one meter from the store.
'use strict';

const state = { meters: [], outputs: [], clock: null };
const $ = (id) => document.getElementById(id);
// Lines told apart without colour: each request its own marks and dashes.
const looks = {
  sample: { pointStyle: 'circle', borderDash: [] },
  '30min': { pointStyle: 'rect', borderDash: [6, 3] },
  daily: { pointStyle: 'triangle', borderDash: [2, 2] },
};

async function json(url) {
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error(`${url}: ${response.status} ${await response.text()}`);
  return response.json();
}

function lastValue(reading) {
  const values = reading.values || [];
  return values.length ? values[values.length - 1] : null;
}

// "14:30:05" of "2026-12-15T14:30:05.250+01:00": the meter's own local time.
function clock(time) { return time.substring(11, 19); }
function hours(time) {
  return Number(time.substring(11, 13)) + Number(time.substring(14, 16)) / 60 + Number(time.substring(17, 23)) / 3600;
}

function describe(reading, unit) {
  if (reading.state !== 'ok') return reading.state === 'error' ? 'Data Error...' : 'No Data Available';
  const value = lastValue(reading);
  return value === null ? 'no values' : `${value}${unit ? ' ' + unit : ''}`;
}

function renderMeters() {
  const body = $('meters').tBodies[0];
  body.replaceChildren();
  $('no-meters').hidden = state.meters.length > 0;
  for (const meter of state.meters) {
    const row = body.insertRow();
    row.dataset.meter = meter.name;
    const name = row.insertCell();
    name.textContent = meter.name;
    const model = document.createElement('span');
    model.className = 'model';
    model.textContent = meter.kind === 'unknown' ? 'not named yet' : meter.model;
    name.append(model);
    const status = row.insertCell();
    status.className = `status ${meter.status}`;
    status.textContent = meter.status;
    const newest = document.createElement('ul');
    newest.className = 'newest';
    for (const request of meter.requests) {
      const item = document.createElement('li');
      item.dataset.request = request.request;
      if (request.newest) {
        item.append(`${request.caption}: ${describe(request.newest, request.unit)} `);
        const when = document.createElement('span');
        when.className = 'when';
        when.textContent = `at ${clock(request.newest.time)} on ${request.newest.time.substring(0, 10)}`;
        item.append(when);
      } else {
        item.textContent = `${request.caption}: none yet`;
      }
      newest.append(item);
    }
    row.insertCell().append(newest);
  }
}

// The outputs that deliver, each by its name: "mqtt: connected · influx: not connected, 250 readings waiting".
function renderOutputs() {
  // A backlog is told once the logger calls it one: a reading or two come and go all the while.
  $('outputs').textContent = state.outputs.map((o) => `${o.name}: ${o.connected ? 'connected' : 'not connected'}` +
    (o.lagging ? `, ${o.backlog} readings waiting` : '')).join(' · ') || 'none';
}

function renderClock() {
  // Said only once it happened: readings taken around a step carry the time the clock gave.
  if (!state.clock || !state.clock.steps) return;
  const step = state.clock.last_step_seconds;
  const by = Math.abs(step) >= 3600 ? `${Math.floor(Math.abs(step) / 3600)} h ${Math.floor(Math.abs(step) % 3600 / 60)} min`
    : Math.abs(step) >= 60 ? `${Math.floor(Math.abs(step) / 60)} min ${Math.abs(step) % 60} s` : `${Math.abs(step)} s`;
  $('clock').textContent = ` · The system clock was set ${state.clock.steps} time(s) since the logger started, last ${step < 0 ? 'back' : 'forward'} by ${by}`;
}

async function loadMeters() {
  const picture = await json('api/meters');
  state.meters = picture.meters;
  state.outputs = picture.outputs;
  state.clock = picture.clock;
  renderMeters();
  renderOutputs();
  renderClock();
  const select = $('meter');
  const chosen = select.value;
  select.replaceChildren(...state.meters.map((m) => new Option(m.name, m.name)));
  if (state.meters.some((m) => m.name === chosen)) select.value = chosen;
  if (!chosen && state.meters.length) await loadDays();
}

function listen() {
  const events = new EventSource('api/events');
  events.onopen = () => { $('live').textContent = 'Live'; };
  events.onerror = () => { $('live').textContent = 'Reconnecting…'; };
  events.addEventListener('reading', (e) => {
    const reading = JSON.parse(e.data);
    const meter = state.meters.find((m) => m.name === reading.meter);
    const request = meter && meter.requests.find((r) => r.request === reading.request);
    if (!request) return;
    if (!request.newest || request.newest.key < reading.key) request.newest = reading;
    renderMeters();
    if ($('meter').value === reading.meter && $('day').value === reading.time.substring(0, 10)) addToDay(reading);
  });
  events.addEventListener('status', (e) => {
    const news = JSON.parse(e.data);
    const meter = state.meters.find((m) => m.name === news.meter);
    if (meter) { meter.status = news.status; renderMeters(); }
  });
  events.addEventListener('named', (e) => {
    const news = JSON.parse(e.data);
    const meter = state.meters.find((m) => m.name === news.meter);
    if (meter) { meter.kind = news.kind; meter.model = news.model; renderMeters(); }
  });
  events.addEventListener('output', (e) => {
    const news = JSON.parse(e.data);
    state.outputs = state.outputs.filter((o) => o.name !== news.name).concat([news])
      .sort((a, b) => a.name.localeCompare(b.name));
    renderOutputs();
  });
  events.addEventListener('clock', (e) => { state.clock = JSON.parse(e.data); renderClock(); });
  // The meters changed, or events went by unseen: the whole picture again.
  events.addEventListener('meters', () => loadMeters());
  events.addEventListener('resync', () => loadMeters());
}

let dayChart = null, readingChart = null, dayReadings = [];

function dayDatasets() {
  const byRequest = new Map();
  for (const reading of dayReadings) {
    const value = lastValue(reading);
    if (typeof value !== 'number') continue; // not a number: nothing to draw
    if (!byRequest.has(reading.request)) byRequest.set(reading.request, []);
    byRequest.get(reading.request).push({ x: hours(reading.time), y: value, key: reading.key });
  }
  return [...byRequest].map(([request, points]) => ({
    label: request, data: points, borderColor: '#333', backgroundColor: '#333', borderWidth: 1, pointRadius: 3,
    ...(looks[request] || {}),
  }));
}

function drawDay() {
  if (typeof Chart === 'undefined') {
    $('day-caption').textContent = 'The charting library is not installed on the logger\'s machine.';
    return;
  }
  const meter = $('meter').value, day = $('day').value;
  if (!dayChart) {
    dayChart = new Chart($('day-chart'), {
      type: 'line',
      data: { datasets: [] },
      options: {
        animation: false, maintainAspectRatio: false, parsing: false,
        scales: { x: { type: 'linear', min: 0, max: 24, title: { display: true, text: 'hour of the day' } } },
        plugins: { legend: { labels: { usePointStyle: true } } },
        onClick: (event, elements) => {
          if (!elements.length) return;
          const point = dayChart.data.datasets[elements[0].datasetIndex].data[elements[0].index];
          drawReading(dayReadings.find((r) => r.key === point.key));
        },
      },
    });
  }
  dayChart.data.datasets = dayDatasets();
  dayChart.update();
  $('day-caption').textContent = `${meter} on ${day}: ${dayReadings.length} readings. ` +
    'Every point is one reading\'s last value; choose one to see all of its values.';
}

// As the window's chart draws a reading: half-hour averages as a line, daily
// totals as bars, sample data as points, numbered 1 to n in the meter's order.
function drawReading(reading) {
  if (!reading || typeof Chart === 'undefined') return;
  const numbers = reading.values.filter((v) => typeof v === 'number');
  const type = reading.request === 'daily' ? 'bar' : reading.request === '30min' ? 'line' : 'scatter';
  const data = numbers.map((v, i) => (type === 'scatter' ? { x: i + 1, y: v } : v));
  if (readingChart) readingChart.destroy();
  readingChart = new Chart($('reading-chart'), {
    type,
    data: {
      labels: numbers.map((_, i) => i + 1),
      datasets: [{ label: reading.request, data, borderColor: '#333', backgroundColor: '#777', borderWidth: 1 }],
    },
    options: { animation: false, maintainAspectRatio: false, plugins: { legend: { display: false } } },
  });
  window.orvane.readingChart = readingChart;
  const left = reading.values.length - numbers.length;
  $('reading-caption').textContent = `${reading.title}, ${reading.request}, ${reading.time}: ${numbers.length} values` +
    (left ? `, ${left} not numbers left out` : '');
}

function addToDay(reading) {
  dayReadings.push(reading);
  drawDay();
}

async function loadDay() {
  const meter = $('meter').value, day = $('day').value;
  if (!meter || !day) return;
  $('csv').href = `api/meters/${encodeURIComponent(meter)}/days/${day}.csv`;
  dayReadings = await json(`api/meters/${encodeURIComponent(meter)}/days/${day}`);
  drawDay();
  window.orvane.dayChart = dayChart;
}

async function loadDays() {
  const meter = $('meter').value;
  if (!meter) return;
  const days = await json(`api/meters/${encodeURIComponent(meter)}/days`);
  $('day').replaceChildren(...days.slice().reverse().map((d) => new Option(d, d)));
  await loadDay();
}

window.orvane = { state, dayChart: null, readingChart: null, loadDay };
$('meter').addEventListener('change', () => loadDays());
$('day').addEventListener('change', () => loadDay());
loadMeters().then(listen).catch((error) => { $('live').textContent = `The page could not load: ${error.message}`; });
