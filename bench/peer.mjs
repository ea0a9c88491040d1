// The peer the bench compares the window with: Debian's Chromium in app mode (--app=) showing the same built UI.
// The UI is served from build/ui-dist over a loopback HTTP server (file:// cannot load its /assets/ paths),
// under the same Content-Security-Policy as the window's, with a stand-in for the command bridge: a script
// that the server puts first in the page and that answers the page's commands with canned answers (taken
// from the real commands in the same run, so the screens show the same data) and holds the events hub the
// window would define. The page's own code is untouched.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { endTree, running, signal, track, tree } from '../ui/e2e/processes.mjs';
import { BUILD_DIR } from '../ui/e2e/rig.mjs';
import { Bridge, PROGRAM, appEnv, cpuPercent, report, residentOnceMiB, sleep, stats, summedMiB } from './common.mjs';
import { QUIET_MS, inPage, openClock, todayCellPrefix } from './felt.mjs';
import { repaintedAfter } from './screen.mjs';
import { fullWindowFrames, settle } from './probes.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));

/** The window's Content-Security-Policy, read from the program's source so that both pages run under one. */
export function windowPolicy() {
  const source = readFileSync(join(here, '..', 'src', 'platform', 'page_policy.hpp'), 'utf8');
  const start = source.indexOf('kContentSecurityPolicy =');
  if (start < 0) return null;
  // The declaration ends at the first semicolon outside its string literals.
  let end = start;
  for (let quoted = false; end < source.length; end++) {
    if (source[end] === '"' && source[end - 1] !== '\\') quoted = !quoted;
    else if (source[end] === ';' && !quoted) break;
  }
  return [...source.slice(start, end).matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]).join('');
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

// Runs in the page, first: the command bridge and the events hub, as the window provides them, answering from
// `answers` (command → {ok} or {error}; get_record_history by "year-month", other months empty).
function standIn(answers) {
  const listeners = new Map();
  Object.defineProperty(window, '__TARNWICK__', {
    value: Object.freeze({
      emit(event, payload) {
        for (const fn of [...(listeners.get(event) ?? [])]) fn({ event, payload });
      },
      listen(event, fn) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(fn);
        return () => listeners.get(event)?.delete(fn);
      },
    }),
  });
  const unanswered = new Set();
  window.__benchUnanswered = unanswered;
  const answer = (message) => {
    const { cmd, args } = JSON.parse(message);
    if (cmd === 'get_record_history') {
      return answers[`get_record_history:${args.year}-${args.month}`] ?? { ok: { success: true, records: [] } };
    }
    if (cmd in answers) return answers[cmd];
    unanswered.add(cmd);
    return { error: `Command ${cmd} not found` };
  };
  const invoke = { postMessage: (message) => Promise.resolve(JSON.stringify(answer(message))) };
  Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: Object.freeze({ invoke }) }) });
}

/**
 * Serves `dist` on 127.0.0.1 with the stand-in bridge answering from `answers`, and `extra` (page script
 * text, may be empty) after it. POSTs to /__bench/result are handed to `onResult` (parsed JSON).
 * Resolves with { url, close() }.
 */
export function serveUi(dist, { answers, extra = '', onResult = () => {} }) {
  const policy = windowPolicy();
  const index = readFileSync(join(dist, 'index.html'), 'utf8').replace(
    '<head>',
    '<head>\n    <script src="/__bench/standin.js"></script>' + (extra ? '\n    <script src="/__bench/extra.js"></script>' : ''),
  );
  const scripts = {
    '/__bench/standin.js': `(${standIn.toString()})(${JSON.stringify(answers)});\n`,
    '/__bench/extra.js': extra,
  };
  const root = resolve(dist);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const headers = { 'Cache-Control': 'no-cache', ...(policy ? { 'Content-Security-Policy': policy } : {}) };
    if (req.method === 'POST' && path === '/__bench/result') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        res.writeHead(204).end();
        try {
          onResult(JSON.parse(body));
        } catch {
          // not ours
        }
      });
      return;
    }
    if (scripts[path] !== undefined) {
      res.writeHead(200, { ...headers, 'Content-Type': TYPES['.js'] }).end(scripts[path]);
      return;
    }
    const file = normalize(join(root, path));
    if (file.startsWith(`${root}/`) && path !== '/index.html' && existsSync(file) && !file.endsWith('/')) {
      try {
        const body = readFileSync(file);
        res.writeHead(200, { ...headers, 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
        return;
      } catch {
        // a directory: the page
      }
    }
    // Every route of the page is the page.
    res.writeHead(200, { ...headers, 'Content-Type': TYPES['.html'] }).end(index);
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      resolvePromise({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((r) => server.close(r)),
      });
    });
  });
}

export const CHROMIUM = process.env.BENCH_CHROMIUM ?? 'chromium';

/** A profile directory for Chromium, kept over the starts of one run as a user's is; removed by remove(). */
export function chromiumProfile() {
  const dir = mkdtempSync(join(tmpdir(), 'tarnwick-bench-chromium-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Chromium's command line for `url` in app mode, in a window of the program's size at the screen's corner.
 * Without a GPU here it paints in software, as the window does; no sandbox only when running as root, where
 * Chromium will not start with one.
 */
export function chromiumArgs(url, profile, { width = 1920, height = 1080 } = {}) {
  return [
    `--app=${url}`,
    `--user-data-dir=${profile}`,
    `--window-size=${width},${height}`,
    '--window-position=0,0',
    '--disable-gpu',
    // This machine's network is closed: no first-run pages, background fetches, component updates or sync.
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--password-store=basic',
    // The page is in Japanese and the browser's own language is not: no offer to translate it.
    '--disable-features=Translate',
    ...(process.getuid?.() === 0 ? ['--no-sandbox', '--test-type'] : []),
  ];
}

/** Starts Chromium with `args` and `env`; the child, tracked so that it is ended with the bench. */
export function startChromium(args, env) {
  return track(spawn(CHROMIUM, args, { env, stdio: ['ignore', 'ignore', 'ignore'] }));
}

// --- the figures against the peer ---------------------------------------------------------------------------

const SIGNED_OUT_COMMANDS = ['check_api_config_availability', 'restore_session', 'get_login_status', 'get_login_status_detailed'];
const SIGNED_IN_COMMANDS = [
  ...SIGNED_OUT_COMMANDS,
  'get_user_profile', 'get_access_token', 'get_config_details', 'get_categories', 'check_security_lockout',
  'check_network_connectivity', 'switch_to_online_mode', 'auto_refresh_jwt_if_needed', 'get_preferences',
  'get_offline_queue',
];
// What the page tells the desktop (the tray's state) answers null whatever it is given; the window-less
// bridge has no tray to ask.
const CANNED = { publish_clock_state: { ok: null } };

/** What the real commands answer now, as the stand-in answers them: { cmd: {ok} | {error} }. */
async function answersOf(bridge, commands, months) {
  const answers = { ...CANNED };
  for (const cmd of commands) {
    const a = await bridge.call(cmd);
    answers[cmd] = 'error' in a ? { error: a.error } : { ok: a.ok };
  }
  for (const m of months) {
    const a = await bridge.call('get_record_history', m);
    answers[`get_record_history:${m.year}-${m.month}`] = 'error' in a ? { error: a.error } : { ok: a.ok };
  }
  return answers;
}

const commOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return String(pid);
  }
};

// Chromium's processes: everything under the one started, and its crash handlers, which leave the tree at
// start; they are known by the home directory their command line names.
function chromiumPids(child, home) {
  const extra = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/cmdline`, 'utf8').includes(home)) extra.push(Number(name));
    } catch {
      // gone
    }
  }
  return [...new Set([...tree(child.pid), ...extra])];
}

async function endChromium(child, home) {
  const rest = chromiumPids(child, home);
  await endTree(child.pid);
  signal(rest.filter(running), 'SIGTERM');
}

/**
 * The window against Chromium in app mode, same UI, same machine, in turns: start to the sign-in screen
 * painted (signed out; `runs` each after one of each not counted); the first `slowRuns` of them also summed
 * PSS and anonymous PSS 10 s after start and CPU over `idleMs` after that; then a full-window change's frame
 * on the time clock with data (signed in; the stand-in answers what the real commands answered).
 */
export async function peerFigures({ rig, screen, bridge, runs, slowRuns, idleMs, frames }) {
  const quiet = QUIET_MS;
  // The window signed out: a home of its own, without the rig's stored session.
  const outHome = mkdtempSync(join(tmpdir(), 'tarnwick-bench-home-'));
  for (const dir of ['.config', '.local/share', '.cache', '.local/state']) mkdirSync(join(outHome, dir), { recursive: true });
  const outEnv = {
    ...appEnv(rig),
    HOME: outHome,
    XDG_CONFIG_HOME: join(outHome, '.config'),
    XDG_DATA_HOME: join(outHome, '.local', 'share'),
    XDG_CACHE_HOME: join(outHome, '.cache'),
    XDG_STATE_HOME: join(outHome, '.local', 'state'),
  };
  try {
    await againstPeer({ rig, screen, bridge, runs, slowRuns, idleMs, frames, outEnv, quiet });
  } finally {
    rmSync(outHome, { recursive: true, force: true });
  }
}

async function againstPeer({ rig, screen, bridge, runs, slowRuns, idleMs, frames, outEnv, quiet }) {
  const dist = join(BUILD_DIR, 'ui-dist');
  const signedOut = new Bridge(outEnv);
  let answersOut;
  try {
    answersOut = await answersOf(signedOut, SIGNED_OUT_COMMANDS, []);
  } finally {
    await signedOut.close();
  }
  const now = new Date();
  const months = [0, 1].map((back) => {
    const d = new Date(now.getFullYear(), now.getMonth() - back, 1);
    return { year: d.getFullYear(), month: d.getMonth() + 1 };
  });
  const answersIn = await answersOf(bridge, SIGNED_IN_COMMANDS, months);

  const profile = chromiumProfile();
  const chromeHome = join(profile.dir, 'home');
  mkdirSync(chromeHome);
  const chromeEnv = { PATH: process.env.PATH, HOME: chromeHome, LANG: process.env.LANG ?? 'C.UTF-8', TZ: 'Asia/Tokyo' };
  const signIn = await serveUi(dist, { answers: answersOut });
  const painted = { ours: [], peer: [] };
  const pss = { ours: [], peer: [] };
  const anon = { ours: [], peer: [] };
  const resident = { ours: [], peer: [] };
  const idle = { ours: [], peer: [] };
  const breakdown = {};
  try {
    for (let i = -1; i < runs; i++) {
      const slow = i >= 0 && i < slowRuns;
      for (const who of ['ours', 'peer']) {
        const t0 = performance.now();
        const started =
          who === 'ours'
            ? await screen.startPainted(PROGRAM, [], outEnv, { quiet })
            : await screen.startPainted(CHROMIUM, chromiumArgs(`${signIn.url}/index.html`, profile.dir), chromeEnv, { quiet });
        const pids = () => (who === 'ours' ? tree(started.child.pid) : chromiumPids(started.child, chromeHome));
        try {
          if (i < 0) continue;
          painted[who].push(started.ms);
          if (!slow) continue;
          await sleep(Math.max(0, 10_000 - (performance.now() - t0)));
          pss[who].push(summedMiB(pids(), 'Pss'));
          breakdown[who] = Object.entries(
            pids().reduce((m, pid) => {
              const name = commOf(pid);
              m[name] = (m[name] ?? 0) + summedMiB([pid], 'Pss');
              return m;
            }, {}),
          ).map(([name, mib]) => `${name} ${mib.toFixed(1)}`).join(', ');
          anon[who].push(summedMiB(pids(), 'Pss_Anon'));
          const once = residentOnceMiB(pids());
          if (once !== null) resident[who].push(once);
          idle[who].push(await cpuPercent(pids, idleMs));
        } finally {
          if (who === 'ours') await endTree(started.child.pid);
          else await endChromium(started.child, chromeHome);
        }
      }
    }
  } finally {
    await signIn.close();
  }
  report({
    id: 'peer_sign_in',
    figure: 'sign-in screen painted, vs Chromium app',
    unit: 'ms',
    ours: stats(painted.ours),
    baseline: stats(painted.peer),
    goal: { report: true },
    about: 'process start to the sign-in screen painted (the screen\'s last change before it stays still, read from the framebuffer), signed out; baseline: Chromium --app= on the same built UI, served on loopback, with a stand-in bridge; the window makes its real calls',
  });
  report({
    id: 'peer_pss',
    figure: 'summed PSS, vs Chromium app',
    unit: 'MiB',
    ours: stats(pss.ours),
    baseline: stats(pss.peer),
    goal: { ratio_at_most: 0.35 },
    about: `PSS of every process of each, 10 s after start on the sign-in screen (the last run: ${breakdown.ours}; Chromium: ${breakdown.peer})`,
  });
  report({
    id: 'peer_pss_anon',
    figure: 'anonymous PSS, vs Chromium app',
    unit: 'MiB',
    ours: stats(anon.ours),
    baseline: stats(anon.peer),
    goal: { report: true },
    about: 'Pss_Anon of every process of each, at the same moment',
  });
  if (resident.ours.length > 0) {
    report({
      id: 'peer_resident',
      figure: 'resident, each page once, vs Chromium app',
      unit: 'MiB',
      ours: stats(resident.ours),
      baseline: stats(resident.peer),
      goal: { report: true },
      about: 'the physical pages of every process of each counted once (from /proc/PID/pagemap), at the same moment: unlike PSS, not lowered by other programs mapping the same libraries',
    });
  }
  report({
    id: 'peer_idle',
    figure: `idle CPU over ${idleMs / 1000} s, vs Chromium app`,
    unit: '% of a core',
    ours: stats(idle.ours),
    baseline: stats(idle.peer),
    goal: { ratio_at_most: 0.25 },
    about: 'CPU time of every process of each on the idle sign-in screen, from 10 s after start',
  });

  // A full-window change on the time clock: the window through the driver, Chromium by a script of the
  // page's own that runs the same measurement once the time clock shows its data and posts what it found.
  // Both are also timed on the screen: from the change to the framebuffer repainted.
  const onScreen = (r, changes) => r.wall.map((w) => repaintedAfter(changes, w)).filter((v) => v !== null);
  let ours;
  const app = await openClock(rig);
  try {
    const watch = await screen.watch();
    try {
      ours = await inPage(app, fullWindowFrames, frames);
    } finally {
      await watch.stop();
    }
    if (ours.error) throw new Error(`full-window change: ${ours.error}`);
    ours.screen = onScreen(ours, watch.changes);
  } finally {
    await app.close();
  }
  let posted;
  const got = new Promise((r) => (posted = r));
  const runner = async (count, prefix) => {
    const ready = () =>
      !!document.querySelector(`[aria-label^=${JSON.stringify(prefix)}]`) &&
      [...document.querySelectorAll('button')].some((b) => /^運動を(開始|終了)する$/.test(b.getAttribute('aria-label') || '') && !b.disabled);
    for (let i = 0; i < 600 && !ready(); i++) await new Promise((r) => setTimeout(r, 50));
    if (ready()) await settle(10, 1000);
    const result = ready() ? await fullWindowFrames(count) : { error: 'the time clock did not show its data' };
    fetch('/__bench/result', { method: 'POST', body: JSON.stringify({ ...result, unanswered: [...window.__benchUnanswered] }) });
  };
  const extra = `const fullWindowFrames = ${fullWindowFrames};\nconst settle = ${settle};\n(${runner})(${frames}, ${JSON.stringify(todayCellPrefix())});\n`;
  const clock = await serveUi(dist, { answers: answersIn, extra, onResult: (r) => posted(r) });
  let peer;
  try {
    const watch = await screen.watch();
    const child = startChromium(chromiumArgs(`${clock.url}/index.html`, profile.dir), { ...chromeEnv, DISPLAY: screen.display });
    try {
      peer = await Promise.race([got, sleep(120_000).then(() => ({ error: 'no result within 120 s' }))]);
    } finally {
      await watch.stop();
      await endChromium(child, chromeHome);
    }
    if (!peer.error) peer.screen = onScreen(peer, watch.changes);
  } finally {
    await clock.close();
    profile.remove();
  }
  if (peer.error) throw new Error(`Chromium's full-window change: ${peer.error}`);
  const unanswered = peer.unanswered.join(' ') || 'nothing';
  report({
    id: 'peer_full_window_frame',
    figure: 'full-window change frame, vs Chromium app',
    unit: 'ms',
    ours: stats(ours.ms),
    baseline: stats(peer.ms),
    goal: { ratio_at_most: 1.2 },
    about: `a translucent box over the whole page added, to the second animation frame after, on the time clock with data (window ${ours.width}×${ours.height}, Chromium ${peer.width}×${peer.height}); the stand-in left unanswered: ${unanswered}`,
  });
  report({
    id: 'peer_full_window_screen',
    figure: 'full-window change on screen, vs Chromium app',
    unit: 'ms',
    ours: stats(ours.screen),
    baseline: stats(peer.screen),
    goal: { report: true },
    about: `the same changes, from the box added to 90 % of the screen's rows repainted in the framebuffer (${ours.screen.length} and ${peer.screen.length} of ${frames} seen)`,
  });
}
