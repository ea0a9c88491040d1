// A screen of the bench's own, whose pixels it can read: an Xvfb started with -fbdir keeps its framebuffer in
// a memory-mapped file, and build/fb-watch (bench/fb_watch.c) prints the time of every change of it. That
// times "from a program's start to its screen painted" the same way for any program, the window and
// Chromium alike, with nothing of the program involved: the screen is painted when it last changed before
// it stayed still for a while.
import { spawn } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { endTree, track } from '../ui/e2e/processes.mjs';
import { BUILD_DIR } from '../ui/e2e/rig.mjs';

const FB_WATCH = join(BUILD_DIR, 'fb-watch');
const POLL_US = 2000;

const nowNs = () => process.hrtime.bigint();
const msBetween = (from, to) => Number(to - from) / 1e6;

/**
 * The ms from `wallMs` to the change that completes a repaint of `fraction` of the screen's rows, counting
 * the changes after `wallMs` (a large change can reach the framebuffer in parts); null when none does
 * within `within` ms.
 */
export function repaintedAfter(changes, wallMs, { height = 1080, fraction = 0.9, within = 2000 } = {}) {
  const rows = new Uint8Array(height + 1);
  let covered = 0;
  for (const c of changes) {
    if (c.wallMs < wallMs) continue;
    if (c.wallMs > wallMs + within) return null;
    for (let r = c.top; r <= Math.min(c.bottom + 1, height); r++) {
      if (!rows[r]) {
        rows[r] = 1;
        covered++;
      }
    }
    if (covered >= fraction * height) return c.wallMs - wallMs;
  }
  return null;
}

export class Screen {
  /**
   * Starts the display: 1920×1080 at 24 bits, as the end-to-end rig's, without a pointer drawn on it; the
   * framebuffer in memory (/dev/shm) where there is one, so that the server's drawing costs what it does
   * without the file.
   */
  async start() {
    this.dir = mkdtempSync(join(existsSync('/dev/shm') ? '/dev/shm' : tmpdir(), 'tarnwick-bench-screen-'));
    const log = openSync(join(this.dir, 'xvfb.log'), 'w');
    this.xvfb = track(
      spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-fbdir', this.dir, '-nolisten', 'tcp', '-nocursor'], {
        stdio: ['ignore', log, log, 'pipe'],
      }),
    );
    closeSync(log);
    const number = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('Xvfb gave no display number in 20 s')), 20_000);
      this.xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.trim());
        }
      });
      this.xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
    });
    this.display = `:${number}`;
    this.framebuffer = join(this.dir, 'Xvfb_screen0');
    return this;
  }

  async stop() {
    if (this.xvfb) await endTree(this.xvfb.pid);
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }

  /**
   * Starts watching the screen: resolves once the watch runs, with { changes, stop() }. Each change is
   * { ns (CLOCK_MONOTONIC, as process.hrtime.bigint()), wallMs (epoch ms, as a page's
   * performance.timeOrigin + performance.now()), top, bottom (the rows that changed) }.
   */
  async watch() {
    const child = track(spawn(FB_WATCH, [this.framebuffer, String(POLL_US)], { stdio: ['pipe', 'pipe', 'inherit'] }));
    const changes = [];
    await new Promise((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`fb-watch ended (${code})`)));
      createInterface({ input: child.stdout }).on('line', (line) => {
        const [kind, ns, , wall, top, bottom] = line.split(' ');
        if (kind === 'ready') resolve();
        else if (kind === 'frame') changes.push({ ns: BigInt(ns), wallMs: Number(BigInt(wall) / 1000n) / 1000, top: Number(top), bottom: Number(bottom) });
      });
    });
    return {
      changes,
      stop: async () => {
        child.stdin.end();
        await endTree(child.pid, 1000);
      },
    };
  }

  /**
   * Starts `command` on this screen and resolves once the screen has stayed unchanged for `quiet` ms after
   * it last changed: { ms (start to that last change), child (still running; the caller ends it), lines
   * (its standard output, each with the ms since the start), changes (ms of every change) }.
   */
  async startPainted(command, args, env, { quiet = 3000, timeout = 60_000 } = {}) {
    const watch = await this.watch();
    const t0 = nowNs();
    const lines = [];
    const child = track(spawn(command, args, { env: { ...env, DISPLAY: this.display }, stdio: ['ignore', 'pipe', 'ignore'] }));
    createInterface({ input: child.stdout }).on('line', (line) => lines.push({ ms: msBetween(t0, nowNs()), line }));
    let ended = null;
    child.once('exit', (code, sig) => (ended = sig ?? code));
    try {
      for (;;) {
        await new Promise((r) => setTimeout(r, 50));
        const after = watch.changes.filter((c) => c.ns > t0).map((c) => c.ns);
        const now = nowNs();
        if (ended !== null) throw new Error(`${command} ended (${ended}) before its screen was painted`);
        if (after.length > 0 && msBetween(after.at(-1), now) >= quiet) {
          return { ms: msBetween(t0, after.at(-1)), child, lines, changes: after.map((ns) => msBetween(t0, ns)) };
        }
        if (msBetween(t0, now) > timeout) throw new Error(`${command}: the screen did not settle within ${timeout} ms`);
      }
    } catch (e) {
      await endTree(child.pid);
      throw e;
    } finally {
      await watch.stop();
    }
  }
}
