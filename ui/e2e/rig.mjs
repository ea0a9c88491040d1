// End-to-end fixture for the real window. Once per test file it starts a private X display (Xvfb), the
// reference backend on a fresh data directory and WebKit's WebDriver with the app's environment; each
// newApp() is a WebDriver session, for which the driver starts `tarnwick --automation`.
//
//   import { test } from 'node:test';
//   import { useRig, signInByCommand } from './rig.mjs';
//   const rig = useRig();
//   test('…', async () => {
//     const app = await rig.newApp();
//     await signInByCommand(app);
//     await app.click({ role: 'button', name: '保存' });
//     await app.waitForText('保存しました');
//   });
//
// Every wait is for a condition with a bounded timeout, never a fixed sleep. Whatever the rig started is
// ended in the file's `after` hook, on process exit and on SIGINT/SIGTERM, also when a test failed.
import { spawn } from 'node:child_process';
import { accessSync, closeSync, constants, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:https';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { after, afterEach, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Builder, Capabilities, WebElement, error as wd } from 'selenium-webdriver';
import { WAIT_MS, descendants, endTree, running, signal, track, waitUntil } from './processes.mjs';

/** Default bound of every wait, in ms (processes.mjs). A test's own bound is the runner's --test-timeout (run.sh). */
export { WAIT_MS, waitUntil };

const here = dirname(fileURLToPath(import.meta.url));
export const BUILD_DIR = resolve(process.env.TARNWICK_BUILD_DIR ?? join(here, '..', '..', 'build'));
const PROGRAM = join(BUILD_DIR, 'tarnwick');
const BACKEND = join(BUILD_DIR, 'tarnwick-reference-backend');
const TEST_BROWSER = join(BUILD_DIR, 'tarnwick-test-browser');
export const SCREENSHOT_DIR = join(BUILD_DIR, 'e2e', 'screenshots');

// The name the window gives its automation sessions; WebKitWebDriver matches browserName against it.
const BROWSER_NAME = 'tarnwick';

const SESSION_MS = 30_000;

export class CommandError extends Error {
  constructor(command, message) {
    super(message);
    this.name = 'CommandError';
    this.command = command;
  }
}

// --- processes ----------------------------------------------------------------------------------------

// Work directories of the rigs of this process, removed when it ends however it ends (processes.mjs ends it
// on SIGINT and SIGTERM, which runs this too).
const workDirs = new Set();
process.once('exit', () => {
  for (const dir of workDirs) rmSync(dir, { recursive: true, force: true });
  workDirs.clear();
});

function startProcess(command, args, { env, log, stdout = 'log', extraPipe = false, append = false }) {
  const fd = openSync(log, append ? 'a' : 'w');
  const stdio = ['ignore', stdout === 'pipe' ? 'pipe' : fd, fd];
  if (extraPipe) stdio.push('pipe');
  let child;
  try {
    child = spawn(command, args, { env, stdio });
  } finally {
    closeSync(fd);
  }
  if (child.pid === undefined) throw new Error(`cannot start ${command}`);
  child.on('error', () => {});
  return track(child);
}

// What `stream` has written once it satisfies `wanted`; an error when the process ends first or time runs out.
function readUntil(child, stream, wanted, what, timeout) {
  return new Promise((resolvePromise, reject) => {
    let text = '';
    const done = (fn, value) => {
      clearTimeout(timer);
      stream.off('data', onData);
      child.off('exit', onExit);
      fn(value);
    };
    const onData = (chunk) => {
      text += chunk;
      if (wanted(text)) done(resolvePromise, text);
    };
    const onExit = (code, sig) => done(reject, new Error(`${what} ended (${sig ?? code}) before it was ready`));
    const timer = setTimeout(() => done(reject, new Error(`${what} was not ready after ${timeout} ms`)), timeout);
    stream.setEncoding('utf8');
    stream.on('data', onData);
    child.on('exit', onExit);
  });
}

function freePort() {
  return new Promise((resolvePromise, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePromise(port));
    });
  });
}

// --- the rig ------------------------------------------------------------------------------------------

/** The rig of one test file: display, backend and driver, started by start() and ended by stop(). */
export class Rig {
  #children = [];
  #apps = new Set();

  /**
   * env: settings added to the app's environment (e.g. a log filter); tz: the app's time zone (Asia/Tokyo);
   * probeBackend: the network monitor's check probes the reference backend instead of Google's hosts, so that
   * it finds the network gone while the backend is stopped (stopBackend) and back once it runs again.
   */
  constructor({ name, env, tz, probeBackend = false } = {}) {
    this.name = name ?? basename(process.argv[1] ?? 'e2e').replace(/\.e2e\.mjs$|\.mjs$/, '');
    this.extraEnv = env ?? {};
    this.tz = tz ?? 'Asia/Tokyo';
    this.probeBackend = probeBackend;
    this.logDir = join(BUILD_DIR, 'e2e', 'logs', this.name);
  }

  async start() {
    for (const [what, file] of [
      ['the program', PROGRAM],
      ['the reference backend', BACKEND],
      ['the test browser', TEST_BROWSER],
    ]) {
      try {
        accessSync(file, constants.X_OK);
      } catch {
        throw new Error(`${what} is missing (${file}): build first`);
      }
    }
    mkdirSync(this.logDir, { recursive: true });
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    this.work = mkdtempSync(join(tmpdir(), 'tarnwick-e2e-'));
    workDirs.add(this.work);
    const base = { PATH: process.env.PATH, LANG: process.env.LANG ?? 'C.UTF-8', NO_COLOR: '1' };

    // A display of its own: -displayfd picks a free one and writes its number.
    const xvfb = this.#own(
      startProcess('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
        env: base,
        log: join(this.logDir, 'xvfb.log'),
        extraPipe: true,
      }),
    );
    const displayNumber = await readUntil(xvfb, xvfb.stdio[3], (t) => t.includes('\n'), 'Xvfb', 20_000);
    this.display = `:${displayNumber.trim()}`;

    this.base = base;
    this.settings = await this.#startBackend(0);

    // The driver starts the program with its own environment, so the app's environment is the driver's.
    this.home = join(this.work, 'home');
    this.resetHome();
    // The window's save dialog cannot be clicked: under --automation it answers with this path instead.
    this.savePath = join(this.work, 'saved-file');
    const runtime = join(this.work, 'runtime');
    mkdirSync(runtime, { mode: 0o700 });
    this.env = {
      ...base,
      ...this.settings,
      DISPLAY: this.display,
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_DATA_HOME: join(this.home, '.local', 'share'),
      XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_STATE_HOME: join(this.home, '.local', 'state'),
      XDG_RUNTIME_DIR: runtime,
      // Local dates are the backend's (+09:00) unless a test file runs in another zone.
      TZ: this.tz,
      BROWSER: `${TEST_BROWSER} continue`,
      // No update service: a port where nothing listens.
      TARNWICK_UPDATER_ENDPOINT:
        'https://127.0.0.1:9/update?target={{target}}&arch={{arch}}&current_version={{current_version}}',
      TARNWICK_AUTOMATION_SAVE_PATH: this.savePath,
      ...(this.probeBackend ? { TARNWICK_PROBE_URLS: `${new URL(this.settings.AUTH_API_URL).origin}/auth/health` } : {}),
      ...(process.env.TARNWICK_LOG ? { TARNWICK_LOG: process.env.TARNWICK_LOG } : {}),
      ...this.extraEnv,
    };
    const port = await freePort();
    this.driverUrl = `http://127.0.0.1:${port}`;
    const driver = this.#own(
      startProcess('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
        env: this.env,
        log: join(this.logDir, 'webdriver.log'),
      }),
    );
    this.driverProcess = driver;
    let exited = false;
    driver.once('exit', () => (exited = true));
    await waitUntil(
      async () => {
        if (exited) throw new Error(`WebKitWebDriver ended before it answered; see ${this.logDir}/webdriver.log`);
        try {
          return (await fetch(`${this.driverUrl}/status`, { signal: AbortSignal.timeout(1_000) })).ok;
        } catch {
          return false;
        }
      },
      { timeout: 20_000, message: 'WebKitWebDriver to answer /status' },
    );
  }

  #own(child) {
    this.#children.push(child);
    return child;
  }

  // Starts the reference backend on its data directory (`port` 0: a free one); the settings it printed.
  async #startBackend(port) {
    // The backend prints the app's own settings as KEY=VALUE lines, READY=1 last.
    const backend = this.#own(
      // The test browser signs in as tester@example.com, which the backend grants only when told.
      startProcess(
        BACKEND,
        ['--data', join(this.work, 'backend'), '--port', String(port), '--enable-faults', '--account', 'tester@example.com'],
        // Appended to: a backend started again keeps the log of the one before.
        { env: this.base, log: join(this.logDir, 'backend.log'), stdout: 'pipe', append: port !== 0 },
      ),
    );
    this.backendProcess = backend;
    const printed = await readUntil(backend, backend.stdout, (t) => /^READY=1$/m.test(t), 'the reference backend', 30_000);
    return Object.fromEntries(
      printed
        .split('\n')
        .filter((line) => line.includes('=') && !line.startsWith('READY='))
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
    );
  }

  /**
   * Stops the reference backend (SIGTERM): the app's calls to it fail as they do when the service cannot be
   * reached. startBackend() starts it again on the same data and the same port.
   */
  async stopBackend() {
    const backend = this.backendProcess;
    if (!backend) throw new Error('the backend is not running');
    this.backendProcess = null;
    await endTree(backend.pid);
    this.#children = this.#children.filter((child) => child !== backend);
  }

  /** Starts the reference backend again after stopBackend(): the same data, accounts and port. */
  async startBackend() {
    if (this.backendProcess) throw new Error('the backend is running');
    const port = Number(new URL(this.settings.AUTH_API_URL).port);
    // The port is free again once the old listener is gone; binding may race the kernel for a moment.
    await waitUntil(
      async () => {
        try {
          await this.#startBackend(port);
          return true;
        } catch (e) {
          if (!/ended/.test(String(e))) throw e;
          return false;
        }
      },
      { timeout: 20_000, interval: 200, message: `the reference backend to start again on port ${port}` },
    );
  }

  /** Empties the app's home (its stored session, settings and WebKit data). Only while no app runs. */
  resetHome() {
    if (this.#apps.size > 0) throw new Error('resetHome() while an app runs: close it first');
    rmSync(this.home, { recursive: true, force: true });
    for (const dir of ['.config', '.local/share', '.cache', '.local/state']) {
      mkdirSync(join(this.home, dir), { recursive: true });
    }
  }

  /** Starts the program in a new WebDriver session; resolves when its page has loaded. */
  async newApp() {
    if (!this.driverUrl) throw new Error('the rig is not started');
    if (this.#apps.size > 0) throw new Error('one app at a time: close() the previous one first');
    const capabilities = new Capabilities();
    capabilities.setBrowserName(BROWSER_NAME);
    capabilities.set('webkitgtk:browserOptions', { binary: PROGRAM, args: ['--automation'] });
    const driver = new Builder().usingServer(this.driverUrl).withCapabilities(capabilities).build();
    driver.catch(() => {}); // a failed session is reported below, not as an unhandled rejection
    // Creating a session never fails by itself when the program cannot come up: it hangs. A session that
    // failed may leave the program it started running: end it either way.
    let timer;
    const hung = new Promise((_, reject) => {
      timer = setTimeout(
        () => reject(new Error(`no session after ${SESSION_MS} ms; see ${this.logDir}/webdriver.log`)),
        SESSION_MS,
      );
    });
    try {
      await Promise.race([driver.getSession(), hung]);
    } catch (e) {
      signal(descendants(this.driverProcess.pid), 'SIGKILL');
      throw e;
    } finally {
      clearTimeout(timer);
    }
    const app = new App(this, driver);
    this.#apps.add(app);
    await app.waitFor(() => app.eval(() => document.readyState === 'complete' && !!document.getElementById('app')), {
      message: 'the page to load',
    });
    return app;
  }

  /**
   * Everything the program and its WebKit processes have printed so far, standard output and error: the
   * driver starts them with its own output, so this is the driver's log (its few lines of its own included),
   * from the rig's start on.
   */
  appOutput() {
    return readFileSync(join(this.logDir, 'webdriver.log'), 'utf8');
  }

  /** @internal The processes of the running app: everything the driver started. */
  appProcesses() {
    return descendants(this.driverProcess.pid);
  }

  /** @internal */
  forget(app) {
    this.#apps.delete(app);
  }

  /** Ends every app still open (a test that failed before its own close()). */
  async closeApps() {
    for (const app of [...this.#apps]) await app.close();
  }

  /** Ends everything the rig started, newest first, and removes its files. Safe to call more than once. */
  async stop() {
    try {
      await this.closeApps();
    } finally {
      for (const child of this.#children.reverse()) await endTree(child.pid);
      this.#children = [];
      if (this.work) {
        rmSync(this.work, { recursive: true, force: true });
        workDirs.delete(this.work);
      }
    }
  }
}

/**
 * The rig for this test file: started in `before`, apps left open closed after each test, everything
 * ended in `after`.
 */
export function useRig(options) {
  const rig = new Rig(options);
  before(() => rig.start(), { timeout: 90_000 });
  afterEach(() => rig.closeApps(), { timeout: 30_000 });
  after(() => rig.stop(), { timeout: 60_000 });
  return rig;
}

// --- an app: one session of the real window -----------------------------------------------------------

// Runs in the page: the elements under `root` that `how` and `query` pick, visible ones only, in
// document order. how: 'text' (deepest elements whose visible text contains the query), 'role' (role and
// accessible name), 'label' (elements labelled so: aria-label, aria-labelledby, <label>).
function findInPage(how, query, root) {
  const norm = (s) => (s ?? '').replace(/\s+/g, ' ').trim();
  const re = query.regex === undefined ? null : new RegExp(query.regex, query.flags);
  const matches = (value, partial) => (re ? re.test(value) : partial ? value.includes(query.text) : value === query.text);
  const visible = (el) => {
    if (el.getClientRects().length === 0) return false;
    const style = getComputedStyle(el);
    return style.visibility !== 'hidden' && style.visibility !== 'collapse';
  };
  const implicit = {
    button: 'button, input[type=button], input[type=submit], input[type=reset]',
    link: 'a[href]',
    textbox:
      'input:not([type]), input[type=text], input[type=email], input[type=password], input[type=search], input[type=tel], input[type=url], textarea',
    checkbox: 'input[type=checkbox]',
    radio: 'input[type=radio]',
    combobox: 'select',
    spinbutton: 'input[type=number]',
    heading: 'h1, h2, h3, h4, h5, h6',
    dialog: 'dialog',
    list: 'ul, ol',
    listitem: 'li',
    option: 'option',
    navigation: 'nav',
    region: 'section[aria-label], section[aria-labelledby]',
    main: 'main',
    form: 'form',
    table: 'table',
    row: 'tr',
    cell: 'td',
    img: 'img[alt]',
    status: 'output',
  };
  const labelOf = (el) => {
    const aria = el.getAttribute('aria-label');
    if (aria) return norm(aria);
    const ids = el.getAttribute('aria-labelledby');
    if (ids) return norm(ids.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '').join(' '));
    if (el.labels?.length) return norm([...el.labels].map((l) => l.textContent).join(' '));
    return '';
  };
  const nameOf = (el) => {
    const label = labelOf(el);
    if (label) return label;
    if (el instanceof HTMLInputElement && ['button', 'submit', 'reset'].includes(el.type)) return norm(el.value);
    if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) return norm(el.getAttribute('placeholder') ?? el.title);
    if (el instanceof HTMLImageElement) return norm(el.alt);
    return norm(el.innerText) || norm(el.title);
  };
  const scope = root ?? document.body;
  const all = [scope, ...scope.querySelectorAll('*')];
  let found;
  if (how === 'text') {
    const has = (el) => matches(norm(el.innerText ?? el.textContent), true);
    found = all.filter((el) => has(el) && ![...el.children].some(has));
  } else if (how === 'role') {
    const selector = implicit[query.role] ? `${implicit[query.role]}, [role="${query.role}"]` : `[role="${query.role}"]`;
    found = all.filter((el) => el.matches(selector) && (!el.hasAttribute('role') || el.getAttribute('role') === query.role));
    if (query.text !== undefined || re) found = found.filter((el) => matches(nameOf(el), false));
  } else {
    found = all.filter((el) => matches(labelOf(el), false));
  }
  return found.filter(visible);
}

function pattern(text) {
  return text instanceof RegExp ? { regex: text.source, flags: text.flags } : { text: String(text) };
}

function describe(target) {
  if (typeof target === 'string') return JSON.stringify(target);
  return Object.entries(target)
    .filter(([k]) => k !== 'within')
    .map(([k, v]) => `${k}=${v instanceof RegExp ? v : JSON.stringify(v)}`)
    .join(' ');
}

// Errors of an element that re-rendered or is still moving or covered: try again until the wait ends.
const transient = [
  wd.StaleElementReferenceError,
  wd.ElementClickInterceptedError,
  wd.ElementNotInteractableError,
  wd.NoSuchElementError,
];
const isTransient = (e) => transient.some((type) => e instanceof type);

/** One running program, driven through its WebDriver session. `driver` is the selenium WebDriver. */
export class App {
  #rig;
  #closed = false;

  constructor(rig, driver) {
    this.#rig = rig;
    this.driver = driver;
  }

  /** Runs `fn(...args)` in the page and returns its value (elements come back as WebElements). */
  eval(fn, ...args) {
    return this.driver.executeScript(fn, ...args);
  }

  /** Calls a bridge command from the page: its `ok` value, or a CommandError with exactly its error text. */
  async command(name, args = {}) {
    const answer = await this.driver.executeAsyncScript(
      function (cmd, cmdArgs, done) {
        const handler = window.webkit?.messageHandlers?.invoke;
        if (!handler) return done({ unavailable: 'no command bridge in this page' });
        handler.postMessage(JSON.stringify({ cmd, args: cmdArgs })).then(
          (reply) => done({ reply }),
          (e) => done({ unavailable: String(e) }),
        );
      },
      name,
      args,
    );
    if (answer.unavailable) throw new Error(`${name}: ${answer.unavailable}`);
    const envelope = JSON.parse(answer.reply);
    if ('error' in envelope) throw new CommandError(name, envelope.error);
    return envelope.ok;
  }

  /** Polls `check` (may be async) until it is truthy; see waitUntil. */
  waitFor(check, options) {
    return waitUntil(check, options);
  }

  /**
   * Starts keeping what the page writes to its console (log, info, warn, error, debug), each call as one
   * line of its arguments as text, the method first; read them with consoleMessages(). The window shows
   * the page's console nowhere, so this is how a test sees it. Only calls from now on, in this page load:
   * a reload starts without it.
   */
  async recordConsole() {
    await this.eval(() => {
      if (window.__rigConsole) return;
      window.__rigConsole = [];
      const text = (value) => {
        if (typeof value === 'string') return value;
        if (value instanceof Error) return `${value.name}: ${value.message}\n${value.stack ?? ''}`;
        try {
          return JSON.stringify(value) ?? String(value);
        } catch {
          return String(value);
        }
      };
      for (const method of ['log', 'info', 'warn', 'error', 'debug']) {
        const original = console[method].bind(console);
        console[method] = (...args) => {
          window.__rigConsole.push([method, ...args.map(text)].join(' '));
          original(...args);
        };
      }
    });
  }

  /** The page's console lines since recordConsole(). */
  async consoleMessages() {
    const lines = await this.eval(() => window.__rigConsole ?? null);
    if (lines === null) throw new Error('the page keeps no console record: call recordConsole() first (after any reload)');
    return lines;
  }

  /**
   * Replaces the clock the page's time clock reads (window.__tarnwickTestClock, honoured only in a window
   * driven by WebDriver) with one standing at `at` (a Date or its text) until advanceClock() moves it. A
   * screen reads it when it opens: open the screen afterwards.
   */
  async installClock(at) {
    await this.eval((start) => {
      let now = start;
      let next = 0;
      const timers = new Map();
      window.__tarnwickTestClock = {
        now: () => now,
        setTimeout: (fn, ms) => (timers.set(++next, { due: now + ms, fn }), next),
        clearTimeout: (id) => void timers.delete(id),
        // Moves the clock on, firing each timer that falls due on the way at its own time.
        advance(ms) {
          const end = now + ms;
          for (;;) {
            const due = [...timers].filter(([, t]) => t.due <= end).sort((a, b) => a[1].due - b[1].due)[0];
            if (!due) break;
            timers.delete(due[0]);
            now = due[1].due;
            due[1].fn();
          }
          now = end;
        },
      };
    }, new Date(at).getTime());
  }

  /** Moves the installed clock on by `ms`. */
  advanceClock(ms) {
    return this.eval((step) => window.__tarnwickTestClock.advance(step), ms);
  }

  /**
   * Makes the network monitor check every `ms` instead of every 60 s (window.__tarnwickTestNetworkCheckMs,
   * honoured only in a window driven by WebDriver); a monitor already running takes it up at once.
   */
  async setNetworkCheckPeriod(ms) {
    await this.eval((period) => {
      window.__tarnwickTestNetworkCheckMs = period;
      window.dispatchEvent(new Event('tarnwick:test-hooks'));
    }, ms);
  }

  /** location.pathname of the page. */
  path() {
    return this.eval(() => location.pathname);
  }

  async waitForPath(path, { timeout } = {}) {
    await this.waitFor(async () => (await this.path()) === path, { timeout, message: `the route ${path}` });
  }

  /** Elements matching now, without waiting. target: {role, name?} | {label} | {text}, each with optional `within`. */
  async findAll(target) {
    // An element removed while the answer is being sent back makes the driver report it stale: the page
    // changed under the lookup, so look again.
    for (let attempt = 1; ; attempt++) {
      try {
        return await this.#findAllOnce(target);
      } catch (e) {
        if (!(e instanceof wd.StaleElementReferenceError) || attempt === 5 || target.within) throw e;
      }
    }
  }

  async #findAllOnce(target) {
    const { within } = target;
    if (target.role !== undefined) {
      const query = target.name === undefined ? {} : pattern(target.name);
      return this.eval(findInPage, 'role', { ...query, role: target.role }, within ?? null);
    }
    if (target.label !== undefined) return this.eval(findInPage, 'label', pattern(target.label), within ?? null);
    if (target.text !== undefined) return this.eval(findInPage, 'text', pattern(target.text), within ?? null);
    throw new TypeError(`not a target: ${describe(target)}`);
  }

  /** Waits for the first visible element matching `target`; a string is a visible text. */
  async find(target, { timeout } = {}) {
    const t = typeof target === 'string' ? { text: target } : target;
    return this.waitFor(async () => (await this.findAll(t))[0], { timeout, message: describe(t) });
  }

  /** A visible element of that role whose accessible name equals `name` (a string) or matches it (a RegExp). */
  byRole(role, name, options) {
    return this.find({ role, name }, options);
  }

  /** A visible element labelled `label` (aria-label, aria-labelledby or a <label>). */
  byLabel(label, options) {
    return this.find({ label }, options);
  }

  /** The innermost visible element whose text contains `text` (a string) or matches it (a RegExp). */
  waitForText(text, options) {
    return this.find({ text }, options);
  }

  /**
   * Waits until no visible element shows `text`. Being absent at one moment proves little: first wait for
   * what should be there instead.
   */
  async expectNoText(text, { timeout } = {}) {
    await this.waitFor(async () => (await this.findAll({ text })).length === 0, {
      timeout,
      message: `${JSON.stringify(String(text))} to be gone`,
    });
  }

  /** Clicks `target` (element, visible text or target object) once it is enabled and can take the click. */
  async click(target, { timeout } = {}) {
    await this.waitFor(
      async () => {
        const el = target instanceof WebElement ? target : (await this.findAll(typeof target === 'string' ? { text: target } : target))[0];
        if (!el) return false;
        try {
          if (!(await el.isEnabled())) return false;
          await el.click();
          return true;
        } catch (e) {
          if (isTransient(e) && !(target instanceof WebElement && e instanceof wd.StaleElementReferenceError)) return false;
          throw e;
        }
      },
      { timeout, message: `${target instanceof WebElement ? 'the element' : describe(target)} to take a click` },
    );
  }

  /** Types `text` into `target` (element, label text or target object), replacing its value unless clear is false. */
  async type(target, text, { clear = true, timeout } = {}) {
    const el = target instanceof WebElement ? target : await this.find(typeof target === 'string' ? { label: target } : target, { timeout });
    if (clear) await el.clear();
    await el.sendKeys(text);
  }

  /** Writes a screenshot of the page to build/e2e/screenshots/<name>.png after two painted frames; its path. */
  async screenshot(name) {
    if (!/^[\w.-]+$/.test(name)) throw new Error(`screenshot name ${JSON.stringify(name)}: letters, digits, ._- only`);
    // A screenshot right after quick actions can show an older frame.
    await this.driver.executeAsyncScript(function (done) {
      requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    });
    // The window paints without GPU compositing, and then WebKit takes a screenshot only with the next
    // update of the screen: on a page at rest that never comes. A dot nobody sees changes colour until the
    // screenshot is taken.
    await this.eval(() => {
      const dot = document.createElement('div');
      dot.id = '__rig_repaint';
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none;z-index:2147483647';
      document.documentElement.append(dot);
      let n = 0;
      const timer = setInterval(() => {
        dot.style.background = n++ % 2 ? '#000' : '#fff';
        if (n > 200 || !dot.isConnected) clearInterval(timer);
      }, 30);
    });
    const file = join(SCREENSHOT_DIR, `${name}.png`);
    try {
      writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    } finally {
      await this.eval(() => document.getElementById('__rig_repaint')?.remove());
    }
    return file;
  }

  /** Ends the session; resolves once the program has ended. */
  async close() {
    if (this.#closed) return;
    this.#closed = true;
    const pids = this.#rig.appProcesses();
    try {
      await Promise.race([this.driver.quit(), new Promise((r) => setTimeout(r, 10_000).unref())]);
    } catch {
      // the program is ended below either way
    } finally {
      if (pids.some(running)) {
        try {
          await waitUntil(() => !pids.some(running), { timeout: 5_000, interval: 20, message: 'the program to end' });
        } catch {
          signal(pids, 'SIGKILL');
        }
      }
      this.#rig.forget(this);
    }
  }
}

// --- the reference backend's test routes ---------------------------------------------------------------

/**
 * Calls a test route of the rig's reference backend (started with --enable-faults) over its own CA, e.g.
 * `backendRequest(rig, 'POST', '/__faults', {route, kind, status, count})`; resolves with the answer's text.
 */
export function backendRequest(rig, method, path, body) {
  const origin = new URL(rig.settings.AUTH_API_URL).origin;
  return new Promise((resolvePromise, reject) => {
    const req = request(
      `${origin}${path}`,
      { method, ca: readFileSync(rig.settings.TARNWICK_EXTRA_CA_CERTS), headers: { 'content-type': 'application/json' } },
      (res) => {
        let text = '';
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () =>
          res.statusCode < 300 ? resolvePromise(text) : reject(new Error(`${method} ${path}: ${res.statusCode} ${text}`)),
        );
      },
    );
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// --- sign-in -------------------------------------------------------------------------------------------

/** Signs in without the UI: the test browser presses Continue; resolves once the app reports LoggedIn. */
export async function signInByCommand(app, { timeout = 20_000 } = {}) {
  await app.command('start_google_login_via_api');
  await app.waitFor(async () => (await app.command('get_login_status')) === 'LoggedIn', {
    timeout,
    interval: 100,
    message: 'get_login_status to answer LoggedIn',
  });
}

/** Signs in as a person does: the sign-in button, then the test browser presses Continue, then the home route. */
export async function signInThroughUi(app, { timeout = 20_000 } = {}) {
  await app.click({ role: 'button', name: /Googleでログイン/ });
  await app.waitForPath('/', { timeout });
}
