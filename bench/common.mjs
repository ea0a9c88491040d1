// What the bench's figures share: settings, statistics, the table's rows, readings of /proc, starting
// programs and the window-less bridge. Processes are started and ended through ui/e2e/processes.mjs, as the
// end-to-end rig does.
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { track } from '../ui/e2e/processes.mjs';
import { BUILD_DIR } from '../ui/e2e/rig.mjs';

export const QUICK = process.env.BENCH_QUICK === '1';
export const TRACE = process.env.BENCH_TRACE === '1';
export const PROGRAM = join(BUILD_DIR, 'tarnwick');
export const BRIDGE = join(BUILD_DIR, 'tarnwick-bridge');
export const BASELINE = join(BUILD_DIR, 'webkit-baseline');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const load = () => loadavg().map((v) => v.toFixed(2)).join(' ');

export function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const n = v.length;
  const median = n === 0 ? NaN : n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return { median, min: v[0], max: v[n - 1], n, values };
}

// --- processes (started and ended through ui/e2e/processes.mjs, as the end-to-end rig does) ------------

/** A field of /proc/PID/smaps_rollup in KiB ("Pss", "Pss_Anon", "Anonymous"); 0 for a process gone. */
export function smapsKb(pid, field = 'Pss') {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
}
export const pssKb = (pid) => smapsKb(pid, 'Pss');

/**
 * The resident memory of `pids` with each physical page counted once, in MiB: what the set holds whatever
 * else shares its pages. Summed PSS splits a shared page among every process that maps it, other programs'
 * too (another WebKit program running meanwhile lowers the window's figure). Reads the page frames from
 * /proc/PID/pagemap, which tells them only to root: null otherwise.
 */
export function residentOnceMiB(pids) {
  if (process.getuid?.() !== 0) return null;
  const frames = new Set();
  for (const pid of pids) {
    let smaps;
    let fd;
    try {
      smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
      fd = openSync(`/proc/${pid}/pagemap`, 'r');
    } catch {
      continue; // gone
    }
    try {
      let range = null;
      for (const line of smaps.split('\n')) {
        const m = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (m) {
          range = [parseInt(m[1], 16) / 4096, parseInt(m[2], 16) / 4096];
          continue;
        }
        if (!range || !line.startsWith('Rss:') || Number(line.split(/\s+/)[1]) === 0) continue;
        const [first, end] = range;
        range = null;
        // One 64-bit entry a page: bit 63 present, bits 0–54 the frame.
        const buf = Buffer.alloc((end - first) * 8);
        const got = readSync(fd, buf, 0, buf.length, first * 8);
        for (let off = 0; off + 8 <= got; off += 8) {
          const high = buf.readUInt32LE(off + 4);
          if (high & 0x80000000) frames.add((high & 0x7fffff) * 2 ** 32 + buf.readUInt32LE(off));
        }
      }
    } catch {
      // gone while read
    } finally {
      closeSync(fd);
    }
  }
  return (frames.size * 4096) / 2 ** 20;
}

/** The field summed over `pids`, in MiB. */
export const summedMiB = (pids, field = 'Pss') => pids.reduce((sum, pid) => sum + smapsKb(pid, field), 0) / 1024;

// CPU time (user + system) in clock ticks.
export function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(f[11]) + Number(f[12]);
  } catch {
    return 0;
  }
}
export const TICKS_PER_S = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

/** CPU time of `pids()` (read at both ends, so that processes started meanwhile count) over `ms`, in % of a core. */
export async function cpuPercent(pids, ms) {
  const before = new Map(pids().map((pid) => [pid, cpuTicks(pid)]));
  await sleep(ms);
  const ticks = pids().reduce((sum, pid) => sum + cpuTicks(pid) - (before.get(pid) ?? 0), 0);
  return (ticks / TICKS_PER_S / (ms / 1000)) * 100;
}

/**
 * Starts `command` and resolves with the ms from spawn to the first output line matching `ready`, and the
 * running child (ended by the caller).
 */
export function startUntil(command, args, env, ready, timeout = 30_000) {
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

export class Bridge {
  #next = 1;
  #waiting = new Map();
  #listeners = new Set();

  /** `log`: a file for what the bridge prints for a person (its log lines), else they are dropped. */
  constructor(env, { log = null } = {}) {
    const err = log ? openSync(log, 'a') : 'ignore';
    this.child = track(spawn(BRIDGE, [], { env, stdio: ['pipe', 'pipe', err] }));
    if (log) closeSync(err);
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const answer = JSON.parse(line);
      if ('event' in answer) {
        for (const fn of this.#listeners) fn(answer.event, answer.payload);
        return;
      }
      const waiter = this.#waiting.get(answer.id);
      if (!waiter) return;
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

  /**
   * Resolves with the payload of the first event `name` (from now) for which `test` holds; rejects after
   * `timeout` ms.
   */
  nextEvent(name, test = () => true, timeout = 120_000) {
    return new Promise((resolve, reject) => {
      const fn = (event, payload) => {
        if (event !== name || !test(payload)) return;
        this.#listeners.delete(fn);
        clearTimeout(timer);
        resolve(payload);
      };
      const timer = setTimeout(() => {
        this.#listeners.delete(fn);
        reject(new Error(`no event ${name} within ${timeout} ms`));
      }, timeout);
      this.#listeners.add(fn);
    });
  }

  close() {
    this.child.stdin.end();
    return new Promise((r) => this.child.once('exit', r));
  }
}

/** Runs `jobs` (functions returning promises) with at most `width` in flight. */
export async function inParallel(jobs, width) {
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

/** Resolves with curl's wall time in ms, its start included; what it fetches is dropped. */
export function curl(args) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const child = track(spawn('curl', ['-sS', '--fail', ...args], { stdio: ['ignore', 'ignore', 'pipe'] }));
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.once('exit', (code) => (code === 0 ? resolve(performance.now() - t0) : reject(new Error(`curl: ${err}`))));
  });
}

/**
 * Resolves with curl's own time for each of `urls` in ms (%{time_total}: from its first name look-up or
 * connection to the last byte, without the process's start), fetched in turn over one connection.
 */
export function curlTimes(args, urls) {
  return new Promise((resolve, reject) => {
    const child = track(
      spawn('curl', ['-sS', '--fail', ...args, ...urls.flatMap((u) => ['-o', '/dev/null', '-w', '%{time_total}\\n', u])], {
        stdio: ['ignore', 'pipe', 'pipe'],
      }),
    );
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.once('exit', (code) =>
      code === 0 ? resolve(out.trim().split('\n').map((s) => Number(s) * 1000)) : reject(new Error(`curl: ${err}`)),
    );
  });
}

// --- the figures ----------------------------------------------------------------------------------------

export const figures = [];
export function report(figure) {
  figures.push(figure);
  const f = (s) => (s ? `${s.median.toFixed(s.median < 10 ? 3 : 1)}` : '-');
  const node = figure.through_node ? `, from Node ${f(figure.through_node)}` : '';
  console.error(`  ${figure.id}: ours ${f(figure.ours)} ${figure.unit}${node}, baseline ${f(figure.baseline)} (load ${load()})`);
}

// Where the app and the window-less bridge find the signed-in session, the backend and the display.
export function appEnv(rig, extra = {}) {
  return { ...rig.env, TARNWICK_LOG: 'info,quorvel_lib::bridge=debug', ...extra };
}

export const FIRST_COMMAND = /command invoked: /;