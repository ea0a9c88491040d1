// The desktop's figures, apart from bench/run.mjs: `tarnwick --record …` against a running instance, from the
// command to the record stored (the command exits once the service has stored it), against one `record` through
// `tarnwick-bridge` from its start to its answer, in alternated rounds of the same run (goal ≤ 1.5 ×, medians);
// and the memory (summed PSS of the program and its WebKit processes) of the app hidden in the tray a while after
// its window was closed, against the shown window (report). One Xvfb, a reference backend on fresh data and the
// end-to-end rig's WebDriver (for the sign-in), a private session bus with the tests' panel
// (ui/e2e/desktopSession.mjs). Not a test: nothing fails on a number.
//
//   node bench/record_cli.mjs
//   RECORD_CLI_ROUNDS=15          rounds of the two records
//   RECORD_CLI_HIDDEN_MS=600000   how long after closing the window the hidden app's memory is read
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { startDesktopSession } from '../ui/e2e/desktopSession.mjs';
import { endTree, track, tree, waitUntil } from '../ui/e2e/processes.mjs';
import { BUILD_DIR, Rig, signInByCommand } from '../ui/e2e/rig.mjs';

const ROUNDS = Number(process.env.RECORD_CLI_ROUNDS ?? 15);
const HIDDEN_MS = Number(process.env.RECORD_CLI_HIDDEN_MS ?? 600_000);
const SHOWN_SETTLE_MS = 10_000; // as bench/run.mjs reads the shown window's memory
const PROGRAM = join(BUILD_DIR, 'tarnwick');
const BRIDGE = join(BUILD_DIR, 'tarnwick-bridge');
const CLOSE = join(dirname(fileURLToPath(import.meta.url)), 'record_cli.py');
const OUT_DIR = join(BUILD_DIR, 'bench');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => loadavg().map((v) => v.toFixed(2)).join(' ');
const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const spread = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

function pssKb(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return text.split('\n').filter((l) => l.startsWith('Pss:')).reduce((sum, l) => sum + Number(l.split(/\s+/)[1]), 0);
  } catch {
    return 0;
  }
}
const treePssMb = (pid) => tree(pid).reduce((sum, p) => sum + pssKb(p), 0) / 1024;

function run(program, args, env) {
  return new Promise((resolveRun) => {
    const started = performance.now();
    execFile(program, args, { env, timeout: 120_000 }, (error, stdout, stderr) =>
      resolveRun({ ms: performance.now() - started, status: error ? (error.code ?? -1) : 0, stdout, stderr }),
    );
  });
}

// One `record` through a tarnwick-bridge started for it: from its start to its answer.
async function bridgeRecord(env, categoryId) {
  const started = performance.now();
  const child = track(spawn(BRIDGE, [], { env, stdio: ['pipe', 'pipe', 'ignore'] }));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  child.stdin.write(`${JSON.stringify({ id: 1, cmd: 'record', args: { action: 'log', categoryId, value: 1 } })}\n`);
  const answer = JSON.parse((await lines.next()).value);
  const ms = performance.now() - started;
  child.stdin.end();
  await endTree(child.pid);
  if (!answer.ok?.success) throw new Error(`the bridge's record failed: ${JSON.stringify(answer)}`);
  return ms;
}

async function main() {
  const loadBefore = load();
  const session = {};
  const desktop = await startDesktopSession(BUILD_DIR);
  session.DBUS_SESSION_BUS_ADDRESS = desktop.address;
  const rig = new Rig({ name: 'bench-record-cli', env: session });
  let app;
  try {
    await rig.start();
    // Signed in once, with a category to record against; the driven window then goes, and the program is
    // started as a person starts it.
    const driven = await rig.newApp();
    await signInByCommand(driven);
    const made = await driven.command('create_category', { name: '読書', categoryType: 'one_shot', color: '#ff9500', sortOrder: 0, unit: 'ページ' });
    const categoryId = made.category.id;
    await driven.close();
    const prefs = join(rig.home, 'Library', 'Application Support', 'tarnwick');
    mkdirSync(prefs, { recursive: true });
    writeFileSync(join(prefs, 'preferences.json'), JSON.stringify({ close_to_tray: true }));
    app = track(spawn(PROGRAM, [], { env: rig.env, stdio: 'ignore' }));
    await waitUntil(async () => (await run(PROGRAM, ['--status'], rig.env)).status === 0, {
      timeout: 60_000,
      interval: 200,
      message: 'the running program to answer --status',
    });

    // Alternated, each first in every other round, so that a drift of the machine falls on both.
    const cli = [];
    const bridge = [];
    for (let i = 0; i < ROUNDS; i++) {
      const one = async () => {
        const r = await run(PROGRAM, ['--record', 'log', '--category', '読書', '--value', '1'], rig.env);
        if (r.status !== 0) throw new Error(`tarnwick --record failed (${r.status}): ${r.stderr}`);
        cli.push(r.ms);
      };
      const other = async () => bridge.push(await bridgeRecord(rig.env, categoryId));
      if (i % 2) {
        await other();
        await one();
      } else {
        await one();
        await other();
      }
    }

    // The shown window, settled; then closed to the tray, and read again after the while.
    await sleep(SHOWN_SETTLE_MS);
    const shown = treePssMb(app.pid);
    await new Promise((resolveClose, reject) =>
      execFile('python3', [CLOSE, 'ターンウィック'], { env: rig.env }, (e) => (e ? reject(e) : resolveClose())),
    );
    await sleep(HIDDEN_MS);
    const stillThere = (await run(PROGRAM, ['--status'], rig.env)).status === 0;
    const hidden = treePssMb(app.pid);

    const rows = [
      ['tarnwick --record (running instance)', `${median(cli).toFixed(1)} ms`, `${median(bridge).toFixed(1)} ms`,
        (median(cli) / median(bridge)).toFixed(2), '≤ 1.5 ×', `${spread(cli)} / ${spread(bridge)} ms`],
      [`memory, hidden ${HIDDEN_MS / 1000} s after closing`, `${hidden.toFixed(1)} MB`, `${shown.toFixed(1)} MB shown`,
        (hidden / shown).toFixed(2), 'report', stillThere ? 'still answering' : 'NOT RUNNING'],
    ];
    console.log(`load average at start ${loadBefore}, at end ${load()}; ${ROUNDS} rounds`);
    console.log(['figure', 'ours', 'baseline', 'ratio', 'goal', 'spread'].join(' | '));
    for (const row of rows) console.log(row.join(' | '));
    mkdirSync(OUT_DIR, { recursive: true });
    writeFileSync(
      join(OUT_DIR, 'record_cli.json'),
      JSON.stringify({ rounds: ROUNDS, hidden_ms: HIDDEN_MS, cli_ms: cli, bridge_ms: bridge, shown_mb: shown, hidden_mb: hidden, still_running: stillThere }, null, 2),
    );
  } finally {
    if (app) await endTree(app.pid);
    await rig.stop();
    await desktop.stop();
  }
}

await main();
