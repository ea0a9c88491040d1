// What users feel, each figure against a baseline measured in the same run on the same machine: cold start,
// memory, bridge round trip, HTTPS commands, concurrent commands, a large month, idle CPU and size. Prints a
// table (median, spread, ratio, goal) and writes build/bench/results.json. Not a test: nothing here fails on
// a number. Run it through scripts/bench.sh, which builds first.
//
//   node bench/run.mjs            BENCH_RUNS (default 10) runs of the start-up figure, fewer of the slow ones
//   BENCH_QUICK=1 node bench/run.mjs   a short run to try the bench itself (numbers are not worth keeping)
//   BENCH_ONLY=https,concurrency node bench/run.mjs   some of the figures only
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { gzipSync } from 'node:zlib';
import { endTree, track, tree } from '../ui/e2e/processes.mjs';
import { BUILD_DIR, Rig, signInByCommand } from '../ui/e2e/rig.mjs';

const QUICK = process.env.BENCH_QUICK === '1';
const RUNS = Number(process.env.BENCH_RUNS ?? (QUICK ? 3 : 10)); // start-up
const SLOW_RUNS = QUICK ? 1 : 3; // memory and idle: each run takes 10 s + the idle window
const IDLE_MS = QUICK ? 10_000 : 60_000;
const TRIPS = 2000;
const ROUND_TRIP_RUNS = QUICK ? 3 : 7; // each run: a window started, two loops, the bare window the same
const HTTPS_COMMANDS = 200;
const CONCURRENT = 20;
const DELAY_MS = 500;
const LARGE_MONTH = QUICK ? 1000 : 5000;
// BENCH_ONLY=cold_start,memory,round_trip,https,concurrency,large_month,size: some of the figures only.
const ONLY = process.env.BENCH_ONLY?.split(',');

const PROGRAM = join(BUILD_DIR, 'tarnwick');
const BRIDGE = join(BUILD_DIR, 'tarnwick-bridge');
const BASELINE = join(BUILD_DIR, 'webkit-baseline');
const DRIVER = join(BUILD_DIR, 'tarnwick-bridge-driver');
const OUT_DIR = join(BUILD_DIR, 'bench');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => loadavg().map((v) => v.toFixed(2)).join(' ');

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const n = v.length;
  const median = n === 0 ? NaN : n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return { median, min: v[0], max: v[n - 1], n, values };
}

// --- processes (started and ended through ui/e2e/processes.mjs, as the end-to-end rig does) ------------

function pssKb(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return text.split('\n').filter((l) => l.startsWith('Pss:')).reduce((sum, l) => sum + Number(l.split(/\s+/)[1]), 0);
  } catch {
    return 0;
  }
}

// CPU time (user + system) in clock ticks.
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}
const TICKS_PER_S = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

/**
 * Starts `command` and resolves with the ms from spawn to the first output line matching `ready`, and the
 * running child (ended by the caller).
 */
function startUntil(command, args, env, ready, timeout = 30_000) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const child = track(spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] }));
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`${command}: no ${ready} after ${timeout} ms`)), timeout);
    const seen = [];
    lines.on('line', (line) => {
      seen.push(line);
      if (ready.test(line) && timer) {
        clearTimeout(timer);
        resolve({ ms: performance.now() - t0, child, seen });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${command} ended (${code}) before ${ready}`));
    });
  });
}

// --- tarnwick-bridge ------------------------------------------------------------------------------------

class Bridge {
  #next = 1;
  #waiting = new Map();

  constructor(env) {
    this.child = track(spawn(BRIDGE, [], { env, stdio: ['pipe', 'pipe', 'ignore'] }));
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const answer = JSON.parse(line);
      const waiter = this.#waiting.get(answer.id);
      if (!waiter) return; // an event
      this.#waiting.delete(answer.id);
      waiter(answer);
    });
  }

  call(cmd, args = {}) {
    const id = this.#next++;
    return new Promise((resolve) => {
      this.#waiting.set(id, resolve);
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  async ok(cmd, args) {
    const answer = await this.call(cmd, args);
    if ('error' in answer) throw new Error(`${cmd}: ${answer.error}`);
    return answer.ok;
  }

  close() {
    this.child.stdin.end();
    return new Promise((r) => this.child.once('exit', r));
  }
}

/** Runs `jobs` (functions returning promises) with at most `width` in flight. */
async function inParallel(jobs, width) {
  const results = new Array(jobs.length);
  let next = 0;
  await Promise.all(
    Array.from({ length: width }, async () => {
      while (next < jobs.length) {
        const i = next++;
        results[i] = await jobs[i]();
      }
    }),
  );
  return results;
}

/** Milliseconds per command for `count` sequential commands through a fresh tarnwick-bridge, after a warm-up. */
function driveBridge(env, command, count) {
  return new Promise((resolve, reject) => {
    const child = track(spawn(DRIVER, [BRIDGE, command, String(count), '1'], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.once('exit', (code) => {
      const ms = /^ms_per_command (\S+)$/m.exec(out);
      if (code === 0 && ms) resolve(Number(ms[1]));
      else reject(new Error(`bridge driver: ${err.trim() || `ended with ${code}`}`));
    });
  });
}

function curl(args) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const child = track(spawn('curl', ['-sS', '--fail', ...args], { stdio: ['ignore', 'ignore', 'pipe'] }));
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.once('exit', (code) => (code === 0 ? resolve(performance.now() - t0) : reject(new Error(`curl: ${err}`))));
  });
}

// --- the figures ----------------------------------------------------------------------------------------

const figures = [];
function report(figure) {
  figures.push(figure);
  const f = (s) => (s ? `${s.median.toFixed(s.median < 10 ? 3 : 1)}` : '-');
  const node = figure.through_node ? `, from Node ${f(figure.through_node)}` : '';
  console.error(`  ${figure.id}: ours ${f(figure.ours)} ${figure.unit}${node}, baseline ${f(figure.baseline)} (load ${load()})`);
}

// Where the app and the window-less bridge find the signed-in session, the backend and the display.
function appEnv(rig, extra = {}) {
  return { ...rig.env, TARNWICK_LOG: 'info,quorvel_lib::bridge=debug', ...extra };
}

const FIRST_COMMAND = /command invoked: /;

async function coldStart(rig) {
  const env = appEnv(rig);
  const ours = [];
  const base = [];
  // One start of each first, not counted: files read for the first time come from the disk.
  for (let i = -1; i < RUNS; i++) {
    const b = await startUntil(BASELINE, ['0', 'hold'], rig.env, /^ready_ms /);
    await endTree(b.child.pid);
    const a = await startUntil(PROGRAM, [], env, FIRST_COMMAND);
    await endTree(a.child.pid);
    if (i >= 0) {
      base.push(b.ms);
      ours.push(a.ms);
    }
  }
  report({
    id: 'cold_start',
    figure: 'cold start to the first command',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 0.85 },
    about: 'process start to the first command reaching the registry (baseline: a bare WebKitGTK window ready), under Xvfb',
  });
}

async function memoryAndIdle(rig) {
  const env = appEnv(rig);
  const ours = [];
  const base = [];
  const idle = [];
  const baseIdle = [];
  for (let i = 0; i < SLOW_RUNS; i++) {
    const b = await startUntil(BASELINE, ['0', 'hold'], rig.env, /^ready_ms /);
    await sleep(10_000);
    base.push(tree(b.child.pid).reduce((s, p) => s + pssKb(p), 0) / 1024);
    const bIdle = tree(b.child.pid).reduce((s, p) => s + cpuTicks(p), 0);
    await sleep(IDLE_MS);
    baseIdle.push(((tree(b.child.pid).reduce((s, p) => s + cpuTicks(p), 0) - bIdle) / TICKS_PER_S / (IDLE_MS / 1000)) * 100);
    await endTree(b.child.pid);

    const a = await startUntil(PROGRAM, [], env, FIRST_COMMAND);
    await sleep(10_000);
    // The time clock has asked for its data by now.
    if (!a.seen.some((l) => l.includes('command invoked: get_record_history'))) {
      const seen = a.seen.filter((l) => FIRST_COMMAND.test(l)).map((l) => l.replace(/.*command invoked: /, ''));
      throw new Error(`the app did not open the time clock (commands: ${seen.join(' ')}): is the session stored?`);
    }
    ours.push(tree(a.child.pid).reduce((s, p) => s + pssKb(p), 0) / 1024);
    const before = tree(a.child.pid).reduce((s, p) => s + cpuTicks(p), 0);
    await sleep(IDLE_MS);
    idle.push(((tree(a.child.pid).reduce((s, p) => s + cpuTicks(p), 0) - before) / TICKS_PER_S / (IDLE_MS / 1000)) * 100);
    await endTree(a.child.pid);
  }
  report({
    id: 'memory',
    figure: 'memory (PSS, 10 s after start)',
    unit: 'MiB',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 0.8 },
    about: 'summed PSS of the app and its WebKit processes on the time clock with data (baseline: the bare default window)',
  });
  report({
    id: 'idle',
    figure: `idle CPU over ${IDLE_MS / 1000} s`,
    unit: '% of a core',
    ours: stats(idle),
    baseline: stats(baseIdle),
    goal: { at_most: 0.5 },
    about: 'CPU time of all app processes while the time clock sits idle (baseline, for reference: the bare window)',
  });
}

async function roundTrip(rig) {
  const base = [];
  const ours = [];
  const trips = (app) =>
    app.driver.executeAsyncScript(function (n, done) {
      const invoke = window.webkit.messageHandlers.invoke;
      // The command nearest to the bare window's echo: no arguments, no file or network, null for an answer.
      const message = JSON.stringify({ cmd: 'reset_auth_failure_count', args: {} });
      (async () => {
        const t = performance.now();
        for (let k = 0; k < n; k++) JSON.parse(await invoke.postMessage(message));
        done((performance.now() - t) / n);
      })();
    }, TRIPS);
  // Each window is measured alone and after one loop that is not counted, the same way for both: a loop run
  // right after the page loads overlaps the window's own start-up work and swings widely. Turn about, so
  // that a change in the machine's state falls on both alike.
  for (let i = 0; i < ROUND_TRIP_RUNS; i++) {
    const app = await rig.newApp();
    try {
      await trips(app);
      ours.push(await trips(app));
    } finally {
      await app.close();
    }
    const b = await startUntil(BASELINE, [String(TRIPS), 'warm'], rig.env, /^roundtrip_ms /);
    base.push(Number(b.seen.find((l) => l.startsWith('roundtrip_ms ')).split(' ')[1]));
    await endTree(b.child.pid);
  }
  report({
    id: 'round_trip',
    figure: 'bridge round trip',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 1.1 },
    about: `${TRIPS} sequential trivial commands from the page of the real window (baseline: the bare window's echo)`,
  });
}

async function https(rig, bridge, token) {
  const url = `${rig.settings.RECORD_API_URL}/desktop/categories`;
  const ca = rig.settings.TARNWICK_EXTRA_CA_CERTS;
  const ours = [];
  const base = [];
  const steady = [];
  const throughNode = [];
  await bridge.ok('get_categories');
  const curlFetch = (count) => curl(['--cacert', ca, '-H', `Authorization: Bearer ${token}`, ...Array(count).fill(url)]);
  for (let i = 0; i < 5; i++) {
    // The figure: a native driver, a write and a blocking read per command, as curl loops over its URLs.
    ours.push(await driveBridge(rig.env, 'get_categories', HTTPS_COMMANDS));
    const ms = await curlFetch(HTTPS_COMMANDS);
    base.push(ms / HTTPS_COMMANDS);
    // The baseline's time includes curl's own start (process, libraries, connection, handshake), which the
    // driver's does not (it warms the bridge up first): for reference, curl per request without it.
    steady.push((ms - (await curlFetch(1))) / (HTTPS_COMMANDS - 1));
    // For reference: the same commands from this Node process, whose event loop adds its own wake-ups.
    const t0 = performance.now();
    for (let k = 0; k < HTTPS_COMMANDS; k++) await bridge.ok('get_categories');
    throughNode.push((performance.now() - t0) / HTTPS_COMMANDS);
  }
  report({
    id: 'https_command',
    figure: 'HTTPS command (get_categories)',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 1.5 },
    about: `${HTTPS_COMMANDS} sequential commands through tarnwick-bridge against the reference backend, driven by bench/bridge_driver.cpp (baseline: one curl process, the same URLs over one connection)`,
    through_node: stats(throughNode),
  });
  report({
    id: 'https_command_steady',
    figure: 'HTTPS command, curl without its start',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(steady),
    goal: {},
    about: 'the same commands against curl\'s cost per request once started: its time for one URL taken out',
  });
}

async function concurrency(rig, bridge) {
  const origin = new URL(rig.settings.RECORD_API_URL).origin;
  const ca = rig.settings.TARNWICK_EXTRA_CA_CERTS;
  const delay = (count) =>
    curl(['--cacert', ca, '-o', '/dev/null', '-X', 'POST', '-H', 'Content-Type: application/json', '-d',
      JSON.stringify({ route: '/record/desktop/categories', method: 'GET', kind: 'delay', count, delay_ms: DELAY_MS }),
      `${origin}/__faults`]);
  const one = [];
  const all = [];
  for (let i = 0; i < 5; i++) {
    await delay(1);
    let t0 = performance.now();
    await bridge.ok('get_categories');
    one.push(performance.now() - t0);
    await delay(CONCURRENT);
    t0 = performance.now();
    await Promise.all(Array.from({ length: CONCURRENT }, () => bridge.ok('get_categories')));
    all.push(performance.now() - t0);
  }
  report({
    id: 'concurrency',
    figure: `${CONCURRENT} concurrent commands`,
    unit: 'ms',
    ours: stats(all),
    baseline: stats(one),
    goal: { ratio_at_most: 1.2 },
    about: `${CONCURRENT} get_categories at once through tarnwick-bridge, each answered ${DELAY_MS} ms late (baseline: one alone)`,
  });
}

// The month before this one, so that the time clock's own data stays small.
function previousMonth() {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  return { year: d.getFullYear(), month: d.getMonth() + 1, days: new Date(d.getFullYear(), d.getMonth() + 1, 0).getDate() };
}

async function seedLargeMonth(bridge, ids) {
  const { year, month, days } = previousMonth();
  const now = new Date();
  const thisMonth = { year: now.getFullYear(), month: now.getMonth() + 1 };
  const pad = (n) => String(n).padStart(2, '0');
  const actions = ['in', 'break', 'back', 'out'];
  // Recorded now (the server stamps the time), then moved into last month the way the edit dialog does.
  const before = new Set((await bridge.ok('get_record_history', thisMonth)).records.map((r) => r.id));
  await inParallel(
    Array.from({ length: LARGE_MONTH }, (_, i) => () => {
      const memo = i % 5 === 0 ? `メモ ${i}` : '';
      return bridge.ok(
        'record',
        i % 3 === 2
          ? { action: 'log', categoryId: ids.water, memo, value: (i % 7) + 1 }
          : { action: actions[i % 4], categoryId: ids.work, memo },
      );
    }),
    16,
  );
  const created = (await bridge.ok('get_record_history', thisMonth)).records.filter((r) => !before.has(r.id));
  await inParallel(
    created.map((r, i) => () => {
      const day = (i % days) + 1;
      const minutes = 6 * 60 + (Math.floor(i / days) * 5) % (16 * 60);
      const datetime = `${year}-${pad(month)}-${pad(day)}T${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}:${pad(i % 60)}+09:00`;
      const args = { id: r.id, categoryId: r.category_id, action: r.action, datetime, memo: r.memo ?? '' };
      if (r.value != null) args.value = r.value;
      return bridge.ok('update_record', args);
    }),
    16,
  );
  const got = (await bridge.ok('get_record_history', { year, month })).records.length;
  if (got !== LARGE_MONTH) throw new Error(`the large month holds ${got} records, not ${LARGE_MONTH}`);
  return { year, month };
}

async function largeMonth(rig, bridge, ids) {
  const { year, month } = await seedLargeMonth(bridge, ids);
  const history = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    await bridge.ok('get_record_history', { year, month });
    history.push(performance.now() - t0);
  }
  report({
    id: 'large_month_command',
    figure: `get_record_history, ${LARGE_MONTH} records`,
    unit: 'ms',
    ours: stats(history),
    baseline: null,
    goal: { report: true },
    about: 'the command alone through tarnwick-bridge',
  });

  const app = await rig.newApp();
  const rendered = [];
  const firstRows = [];
  try {
    await app.waitForPath('/');
    await app.click({ role: 'button', name: '履歴' });
    await app.waitForPath('/history');
    const now = new Date();
    const select = async (y, m, expected) =>
      app.driver.executeAsyncScript(function (y, m, expected, done) {
        const rows = document.getElementsByClassName('row');
        const set = (label, value) => {
          const el = document.querySelector(`select[aria-label="${label}"]`);
          if (el.value === String(value)) return;
          el.value = String(value);
          el.dispatchEvent(new Event('change', { bubbles: true }));
        };
        const t = performance.now();
        const frames = [];
        // The month's first rows: a day of the chosen month heads the list once the load has ended (the
        // previous month stays in place until then).
        const prefix = `${y}-${String(m).padStart(2, '0')}-`;
        const arrived = () => document.querySelector('[aria-busy="false"] [data-date]')?.getAttribute('data-date').startsWith(prefix);
        let first = null;
        set('年', y);
        set('月', m);
        const settled = () =>
          document.querySelector('[aria-busy="false"]') && (expected === 0 ? true : rows.length === expected);
        const frame = () =>
          requestAnimationFrame((now) => {
            frames.push([Math.round(now - t), rows.length]);
            if (performance.now() - t > 60_000) return done({ ms: -1, first, frames });
            // In the DOM now, painted by the time the next frame starts.
            if (first === null && arrived()) requestAnimationFrame(() => (first ??= performance.now() - t));
            if (!settled()) return frame();
            // The last row is in the DOM: the next frame paints it.
            requestAnimationFrame(() => done({ ms: performance.now() - t, first, frames }));
          });
        frame();
      }, y, m, expected);
    for (let i = -1; i < 5; i++) {
      await select(now.getFullYear(), now.getMonth() + 1, 0);
      await app.waitFor(() => app.eval(() => !!document.querySelector('[aria-busy="false"]')), { message: 'this month' });
      const { ms, first, frames } = await select(year, month, LARGE_MONTH);
      if (ms < 0) throw new Error('the large month was not rendered within 60 s');
      // BENCH_TRACE=1: each frame's time since the month was chosen and the rows in the DOM then.
      if (process.env.BENCH_TRACE === '1') console.error(`    frames: ${frames.map(([at, n]) => `${at}:${n}`).join(' ')}`);
      if (first === null) throw new Error('the large month\'s first rows were not seen');
      if (i >= 0) {
        rendered.push(ms);
        firstRows.push(first);
      }
    }
  } finally {
    await app.close();
  }
  report({
    id: 'large_month_first_rows',
    figure: `history screen, ${LARGE_MONTH} records: first rows`,
    unit: 'ms',
    ours: stats(firstRows),
    baseline: null,
    goal: { report: true },
    about: 'from choosing the month to its first rows painted, in the real window: what the user waits for before the month appears',
  });
  report({
    id: 'large_month_rendered',
    figure: `history screen, ${LARGE_MONTH} records: all rows`,
    unit: 'ms',
    ours: stats(rendered),
    baseline: null,
    goal: { report: true },
    about: 'from choosing the month to the last row in the DOM and a frame painted, in the real window',
  });
}

function size() {
  const dist = join(BUILD_DIR, 'ui-dist');
  const files = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (/\.(js|css)$/.test(e.name)) files.push(p);
    }
  };
  walk(dist);
  const gz = files.reduce((s, f) => s + gzipSync(readFileSync(f), { level: 9 }).length, 0);
  const stripped = join(tmpdir(), `tarnwick-bench-stripped-${process.pid}`);
  execFileSync('strip', ['-o', stripped, PROGRAM]);
  const exe = statSync(stripped).size;
  execFileSync('rm', ['-f', stripped]);
  const one = (v) => stats([v]);
  report({ id: 'ui_gzip', figure: 'shipped JS + CSS, gzip', unit: 'KiB', ours: one(gz / 1024), baseline: null, goal: { report: true }, about: `${files.length} files of the UI build, gzip -9` });
  report({ id: 'executable', figure: 'executable (stripped)', unit: 'KiB', ours: one(exe / 1024), baseline: null, goal: { report: true }, about: `build/tarnwick without debug information; as built: ${(statSync(PROGRAM).size / 1024).toFixed(0)} KiB` });
}

// --- the run ----------------------------------------------------------------------------------------------

function judge(f) {
  const ratio = f.baseline && f.baseline.median > 0 ? f.ours.median / f.baseline.median : null;
  let met = null;
  if (f.goal.ratio_at_most !== undefined) met = ratio <= f.goal.ratio_at_most;
  if (f.goal.at_most !== undefined) met = f.ours.median <= f.goal.at_most;
  const goal = f.goal.ratio_at_most !== undefined ? `≤ ${f.goal.ratio_at_most} ×` : f.goal.at_most !== undefined ? `≤ ${f.goal.at_most}` : 'report';
  return { ...f, ratio, met, goal_text: goal };
}

function table(rows, started, ended) {
  const num = (v) => (v === undefined || v === null || Number.isNaN(v) ? '-' : v < 10 ? v.toFixed(3) : v < 1000 ? v.toFixed(1) : v.toFixed(0));
  const spread = (s) => (s && s.n > 1 ? `${num(s.min)}–${num(s.max)}` : '');
  const lines = [['figure', 'unit', 'ours', '(spread)', 'baseline', '(spread)', 'ratio', 'goal', 'met?']];
  for (const r of rows) {
    lines.push([
      r.figure, r.unit, num(r.ours.median), spread(r.ours), r.baseline ? num(r.baseline.median) : '-', spread(r.baseline),
      r.ratio === null ? '-' : r.ratio.toFixed(2), r.goal_text, r.met === null ? '-' : r.met ? 'yes' : 'NO',
    ]);
  }
  const width = lines[0].map((_, c) => Math.max(...lines.map((l) => [...l[c]].length)));
  const out = lines.map((l) => l.map((cell, c) => cell + ' '.repeat(width[c] - [...cell].length)).join('  ').trimEnd());
  out.splice(1, 0, width.map((w) => '-'.repeat(w)).join('  '));
  return `${out.join('\n')}\n\nmedians; spread is min–max over the runs. load average (1 5 15 min): ${started} at start, ${ended} at the end; ${cpus().length} cores`;
}

async function main() {
  const started = load();
  const rig = new Rig({ name: 'bench' });
  let bridge;
  try {
    console.error(`bench: starting the display, the reference backend and the driver (load ${started})`);
    await rig.start();
    // One sign-in through the window leaves a stored session that every later start restores.
    const app = await rig.newApp();
    await signInByCommand(app);
    await app.close();

    bridge = new Bridge(appEnv(rig));
    const ids = {};
    for (const [key, name, categoryType, color, unit] of [
      ['work', '仕事', 'duration', '#007aff', '時間'],
      ['water', '水', 'one_shot', '#5ac8fa', 'L'],
    ]) {
      ids[key] = (await bridge.ok('create_category', { name, categoryType, color, sortOrder: 0, unit })).category.id;
    }
    // The time clock with data: clocked in today, a log.
    await bridge.ok('record', { action: 'in', categoryId: ids.work, memo: '' });
    await bridge.ok('record', { action: 'log', categoryId: ids.water, memo: '', value: 1 });
    const token = await bridge.ok('get_access_token');

    for (const [name, run] of [
      ['cold_start', () => coldStart(rig)],
      ['memory', () => memoryAndIdle(rig)],
      ['round_trip', () => roundTrip(rig)],
      ['https', () => https(rig, bridge, token)],
      ['concurrency', () => concurrency(rig, bridge)],
      ['large_month', () => largeMonth(rig, bridge, ids)],
      ['size', () => size()],
    ]) {
      if (ONLY && !ONLY.includes(name)) continue;
      console.error(`bench: ${name.replace('_', ' ')}`);
      await run();
    }
  } finally {
    if (bridge) await bridge.close();
    await rig.stop();
  }
  const ended = load();
  const rows = figures.map(judge);
  console.log(table(rows, started, ended));
  mkdirSync(OUT_DIR, { recursive: true });
  const file = join(OUT_DIR, 'results.json');
  writeFileSync(
    file,
    `${JSON.stringify(
      {
        date: new Date().toISOString(),
        quick: QUICK,
        machine: { cores: cpus().length, load_average_start: started, load_average_end: ended },
        figures: rows.map(({ goal_text, ...r }) => ({
          ...r,
          ours: { ...r.ours },
          baseline: r.baseline ? { ...r.baseline } : null,
          goal: goal_text,
        })),
      },
      null,
      2,
    )}\n`,
  );
  console.log(`\nresults: ${file}`);
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`bench: ${e.stack ?? e}`);
    process.exit(1);
  },
);
