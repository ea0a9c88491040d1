// What users feel, each figure against a baseline measured in the same run on the same machine: cold start,
// memory, launch to the time clock painted, bridge round trip, HTTPS commands, concurrent commands, the
// record dialog, a record reaching the heat map, a key in the memo, a month and a long month on the history
// screen, Debian's Chromium in app mode showing the same UI, memory over a session, idle CPU and size.
// Prints a table (median, spread, ratio, goal) and writes build/bench/results.json. Not a test: nothing here
// fails on a number. Run it through scripts/bench.sh, which builds first.
//
//   node bench/run.mjs            BENCH_RUNS (default 10) runs of the start-up figures, fewer of the slow ones
//   BENCH_QUICK=1 node bench/run.mjs   a short run to try the bench itself (numbers are not worth keeping)
//   BENCH_ONLY=https,concurrency node bench/run.mjs   some of the figures only
//   BENCH_LONG=1                  also the memory session (20 minutes), which a run leaves out unless asked
//                                 for (here or by BENCH_ONLY=session)
//   BENCH_SESSION_MIN=N           the memory session's length in minutes (default 20; 3 with BENCH_QUICK)
//   BENCH_TRACE=1                 each run's frames and screen changes as they are measured

// The window, the backend and the dates the bench plants work in one zone (the rig's).
process.env.TZ = 'Asia/Tokyo';

import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { endTree, track, tree } from '../ui/e2e/processes.mjs';
import { BUILD_DIR, Rig, signInByCommand } from '../ui/e2e/rig.mjs';
import {
  BASELINE, BRIDGE, Bridge, FIRST_COMMAND, PROGRAM, QUICK, TICKS_PER_S, appEnv, cpuTicks, curl, figures, load, pssKb,
  report, sleep, startUntil, stats,
} from './common.mjs';
import {
  dialog, idleWithSession, keystroke, launch, longMonthFigures, monthSwitchFigure, openClock, recordToHeatMap, sessionSlope,
} from './felt.mjs';
import { offlineFigures } from './offline.mjs';
import { peerFigures } from './peer.mjs';
import { Screen } from './screen.mjs';
import { plantCategories, plantLongMonth, plantThisMonth } from './seed.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? (QUICK ? 3 : 10)); // start-up
const SLOW_RUNS = QUICK ? 1 : 3; // memory and idle: each run takes 10 s + the idle window
const IDLE_MS = QUICK ? 10_000 : 60_000;
const TRIPS = 2000;
const ROUND_TRIP_RUNS = QUICK ? 3 : 7; // each run: a window started, two loops, the bare window the same
const HTTPS_COMMANDS = 200;
const CONCURRENT = 20;
const DELAY_MS = 500;
const THIS_MONTH = 300;
const LARGE_MONTH = QUICK ? 1000 : 5000;
const FULL_WINDOW_FRAMES = QUICK ? 5 : 15;
const SESSION_MIN = Number(process.env.BENCH_SESSION_MIN ?? (QUICK ? 3 : 20));
// BENCH_ONLY=cold_start,memory,idle_session,launch,round_trip,https,concurrency,dialog,keystroke,record,
// month_switch,large_month,offline,peer,session,size: some of the figures only.
const ONLY = process.env.BENCH_ONLY?.split(',');
// The memory session takes its minutes: only when asked for.
const LONG = process.env.BENCH_LONG === '1';

const DRIVER = join(BUILD_DIR, 'tarnwick-bridge-driver');
const OUT_DIR = join(BUILD_DIR, 'bench');

// --- tarnwick-bridge ------------------------------------------------------------------------------------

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

// --- the figures ----------------------------------------------------------------------------------------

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

// The long month: planted two months back, its command through tarnwick-bridge alone (for reference), then
// the history screen's figures and the command against curl.
async function largeMonth(rig, bridge, ids, token) {
  const longMonth = await plantLongMonth(bridge, ids, LARGE_MONTH);
  const plainMonth = await plantLongMonth(bridge, ids, LARGE_MONTH, { back: 3, oneShotOnly: true });
  const history = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    await bridge.ok('get_record_history', longMonth);
    history.push(performance.now() - t0);
  }
  report({
    id: 'large_month_command',
    figure: `get_record_history, ${LARGE_MONTH} records`,
    unit: 'ms',
    ours: stats(history),
    baseline: null,
    goal: { report: true },
    about: 'the command alone through tarnwick-bridge, from Node',
  });
  await longMonthFigures({ rig, longMonth, plainMonth, count: LARGE_MONTH, token });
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
  const lines = [['figure', 'unit', 'ours', '(spread)', 'baseline', '(spread)', 'ratio', 'goal', 'met']];
  for (const r of rows) {
    lines.push([
      r.figure, r.unit, num(r.ours.median), spread(r.ours), r.baseline ? num(r.baseline.median) : '-', spread(r.baseline),
      r.ratio === null ? '-' : r.ratio.toFixed(2), r.goal_text, r.met === null ? '-' : r.met ? 'met' : 'MISSED',
    ]);
  }
  // Columns as a terminal shows them: Japanese characters take two.
  const shown = (text) => [...text].reduce((n, ch) => n + (/[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6]/.test(ch) ? 2 : 1), 0);
  const width = lines[0].map((_, c) => Math.max(...lines.map((l) => shown(l[c]))));
  const out = lines.map((l) => l.map((cell, c) => cell + ' '.repeat(width[c] - shown(cell))).join('  ').trimEnd());
  out.splice(1, 0, width.map((w) => '-'.repeat(w)).join('  '));
  return `${out.join('\n')}\n\nmedians; spread is min–max over the runs. load average (1 5 15 min): ${started} at start, ${ended} at the end; ${cpus().length} cores`;
}

async function main() {
  const started = load();
  // Every window of the bench, the peer's too, shows on one display whose pixels the bench reads.
  const screen = await new Screen().start();
  const rig = new Rig({ name: 'bench', env: { DISPLAY: screen.display } });
  let bridge;
  try {
    console.error(`bench: starting the display, the reference backend and the driver (load ${started})`);
    await rig.start();
    // One sign-in through the window leaves a stored session that every later start restores.
    const app = await rig.newApp();
    await signInByCommand(app);
    await app.close();

    // The bridge's log lines (the offline queue's sends among them) kept for a run that went wrong.
    mkdirSync(OUT_DIR, { recursive: true });
    writeFileSync(join(OUT_DIR, 'bridge.log'), '');
    bridge = new Bridge(appEnv(rig), { log: join(OUT_DIR, 'bridge.log') });
    // The time clock with data: five categories, this month's records up to today, today's states of
    // each kind (clocked in, finished, not started, logged).
    console.error('bench: planting categories and this month\'s records');
    const ids = await plantCategories(bridge);
    const thisMonth = await plantThisMonth(bridge, ids, THIS_MONTH);
    const token = await bridge.ok('get_access_token');
    const wanted = (name) => (ONLY ? ONLY.includes(name) : name !== 'session' || LONG);

    // The figures on the time clock share one window session.
    const onClock = async () => {
      const app = await openClock(rig);
      try {
        for (const [name, run] of [['dialog', dialog], ['keystroke', keystroke], ['record', recordToHeatMap]]) {
          if (!wanted(name)) continue;
          console.error(`bench: ${name}`);
          await run({ app, ids });
        }
      } finally {
        await app.close();
      }
    };
    for (const [names, run] of [
      [['cold_start'], () => coldStart(rig)],
      [['memory'], () => memoryAndIdle(rig)],
      [['idle_session'], () => idleWithSession({ rig, ms: IDLE_MS })],
      [['launch'], () => launch({ rig, screen, runs: RUNS })],
      [['round_trip'], () => roundTrip(rig)],
      [['https'], () => https(rig, bridge, token)],
      [['concurrency'], () => concurrency(rig, bridge)],
      [['dialog', 'keystroke', 'record'], onClock],
      [['month_switch'], () => monthSwitchFigure({ rig, bridge, thisMonth })],
      [['large_month'], () => largeMonth(rig, bridge, ids, token)],
      // After the history figures: the entries sent become records of this month while they are on their way.
      [['offline'], () => offlineFigures({ rig, screen, bridge, ids, runs: RUNS })],
      // `tarnwick --record …` against a running instance, to the record stored, against one `record` through
      // tarnwick-bridge in the same run (goal ≤ 1.5 ×) comes here as [['cli_record'], …], with the memory of
      // the hidden app in the tray 10 minutes after the window closed against the shown window (report).
      [['peer'], () => peerFigures({ rig, screen, bridge, runs: RUNS, slowRuns: SLOW_RUNS, idleMs: IDLE_MS, frames: FULL_WINDOW_FRAMES })],
      [['session'], () => sessionSlope({ rig, minutes: SESSION_MIN })],
      [['size'], () => size()],
    ]) {
      if (!names.some(wanted)) continue;
      if (names.length === 1) console.error(`bench: ${names[0].replace('_', ' ')}`);
      await run();
    }
  } catch (e) {
    // What the program and its WebKit processes printed last tells why a window went away.
    try {
      console.error(`bench: the window's last output:\n${rig.appOutput().split('\n').slice(-40).join('\n')}`);
    } catch {
      // no output yet
    }
    throw e;
  } finally {
    if (bridge) await bridge.close();
    await rig.stop();
    await screen.stop();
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
    console.error(`bench: ${e.stack ?? e}${e.remoteStacktrace ? `\n  in the driver: ${e.remoteStacktrace}` : ''}`);
    process.exit(1);
  },
);
