// What a person waits for in the window, each against a baseline measured in the same run: the launch to the
// time clock painted with today's data, the record dialog, a record reaching the heat map, a key in the memo,
// a month on the history screen (a usual one and a long one) and the long month's command against curl, and
// the anonymous memory over a scripted session. Frame figures follow probes.mjs: from the input to the second
// animation frame after the change.
import { readFileSync } from 'node:fs';
import { endTree } from '../ui/e2e/processes.mjs';
import { BASELINE, FIRST_COMMAND, PROGRAM, QUICK, TRACE, appEnv, cpuPercent, curlTimes, report, sleep, smapsKb, stats } from './common.mjs';
import { armProbe, settle, timedCommand } from './probes.mjs';
import { monthOf, monthsBack } from './seed.mjs';

export const QUIET_MS = QUICK ? 2000 : 3000; // a screen is painted once it stayed still this long
const FRAME_RUNS = QUICK ? 3 : 10;
const RECORD_RUNS = QUICK ? 2 : 8; // even: the category ends as it began, not started
const KEY_ROUNDS = QUICK ? 1 : 3;
const KEYS = QUICK ? 5 : 10;
const MONTH_RUNS = QUICK ? 2 : 5;

// --- in the page -------------------------------------------------------------------------------------------

/**
 * Runs `script`, a script for the page, again when the driver fails it with a bare WebDriverError (no
 * message, the page and its state still there), which it does now and then while the page is busy; only for
 * scripts that may run twice.
 */
async function again(script, what) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await script();
    } catch (e) {
      if (e.name !== 'WebDriverError' || attempt === 5) throw e;
      if (TRACE) console.error(`    the driver failed a script (${what}: ${e.message || 'no message'}); again`);
      await sleep(200);
    }
  }
}

/** Runs `fn` (a function of probes.mjs or like them, sent as its source) in the page; resolves with its value. */
export function inPage(app, fn, ...args) {
  return again(
    () =>
      app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
     Promise.resolve((${fn})(...Array.prototype.slice.call(arguments, 0, -1))).then(done, (e) => done({ error: String(e) }));`,
        ...args,
      ),
    fn.name,
  );
}

/** Arms a probe (probes.mjs), runs `act` (the input, through the driver), and resolves with the probe's marks. */
async function measure(app, plan, act, what) {
  await app.driver.executeScript(`return (${armProbe})(arguments[0]);`, plan);
  if (act) await act();
  // The probe keeps its result in the page: waiting for it again is safe.
  const result = await again(() => app.driver.executeAsyncScript('const done = arguments[arguments.length - 1]; window.__benchProbe.wait(done);'), what);
  if (result.error) throw new Error(`${what}: ${result.error}`);
  if (TRACE && result.frames) console.error(`    ${what}: ${result.frames.map(([at, n]) => `${at}:${n}`).join(' ')}`);
  return result;
}

const quietPage = (app, frames = 5, ms = 200) => inPage(app, settle, frames, ms);

/** The accessible name of today's heat-map cell starts so ("{month}/{day}: {count}件"). */
export function todayCellPrefix() {
  const now = new Date();
  return `${now.getMonth() + 1}/${now.getDate()}: `;
}

// Runs in the page: today's cell on the heat map and the buttons of the category the figures use are there.
function clockShown(prefix) {
  const ready = () =>
    !!document.querySelector(`[aria-label^=${JSON.stringify(prefix)}]`) &&
    [...document.querySelectorAll('button')].some((b) => /^運動を(開始|終了)する$/.test(b.getAttribute('aria-label') || '') && !b.disabled);
  return (async () => {
    for (let i = 0; i < 600 && !ready(); i++) await new Promise((r) => setTimeout(r, 50));
    return ready();
  })();
}

/** Waits for the time clock to show its data. */
async function clockReady(app) {
  if (!(await inPage(app, clockShown, todayCellPrefix()))) throw new Error('the time clock did not show its data');
}

/** A window session on the time clock with its data shown, the page at rest. */
export async function openClock(rig) {
  const app = await rig.newApp();
  await app.driver.manage().setTimeouts({ script: 180_000 });
  await app.waitForPath('/');
  await clockReady(app);
  await quietPage(app, 10, 1000);
  return app;
}

/** Today's count on the heat map. */
async function todayCount(app) {
  const label = await app.eval((prefix) => document.querySelector(`[aria-label^=${JSON.stringify(prefix)}]`)?.getAttribute('aria-label') ?? '', todayCellPrefix());
  const m = /(\d+)件/.exec(label);
  if (!m) throw new Error(`today's heat-map cell reads ${JSON.stringify(label)}`);
  return Number(m[1]);
}

const noDialog = (app) =>
  app.waitFor(() => app.eval(() => ![...document.querySelectorAll('[role="dialog"], dialog')].some((el) => el.getClientRects().length > 0)), {
    message: 'the dialog to close',
  });

// The exercise category's next action on the time clock: start it when not started, else end it.
async function exerciseButton(app) {
  const start = await app.findAll({ role: 'button', name: '運動を開始する' });
  if (start.length > 0) return { button: start[0], label: '開始' };
  return { button: await app.byRole('button', '運動を終了する'), label: '終了' };
}

// --- launch -------------------------------------------------------------------------------------------------

/**
 * Process start to the time clock painted with today's data, on the bench's own screen, against the bare
 * window's start to its page painted, timed the same way (screen.mjs). One start of each first, not counted.
 */
export async function launch({ rig, screen, runs }) {
  const env = appEnv(rig);
  const ours = [];
  const base = [];
  const selfReady = [];
  const firstCommand = [];
  for (let i = -1; i < runs; i++) {
    const b = await screen.startPainted(BASELINE, ['0', 'hold'], rig.env, { quiet: QUIET_MS });
    await endTree(b.child.pid);
    const a = await screen.startPainted(PROGRAM, [], env, { quiet: QUIET_MS });
    await endTree(a.child.pid);
    const commands = a.lines.filter((l) => FIRST_COMMAND.test(l.line));
    if (!commands.some((l) => l.line.includes('command invoked: get_record_history'))) {
      throw new Error(`the app did not open the time clock (commands: ${commands.map((l) => l.line.replace(/.*command invoked: /, '')).join(' ')}): is the session stored?`);
    }
    if (TRACE) console.error(`    launch: screen changes ${a.changes.map(Math.round).join(' ')}; commands ${commands.map((l) => `${Math.round(l.ms)}:${l.line.replace(/.*command invoked: /, '')}`).join(' ')}`);
    if (i < 0) continue;
    ours.push(a.ms);
    base.push(b.ms);
    firstCommand.push(commands[0].ms);
    const ready = b.lines.find((l) => l.line.startsWith('ready_ms '));
    if (ready) selfReady.push(Number(ready.line.split(' ')[1]));
  }
  report({
    id: 'launch_clock',
    figure: 'launch → time clock painted with data',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 1.4 },
    about: `process start to the last change of the screen before it stays still ${QUIET_MS} ms (read from the display's framebuffer), signed in, 5 categories and this month's records; baseline: the bare WebKitGTK window's start to its page painted, the same way (its own ready_ms, for reference: ${stats(selfReady).median.toFixed(0)} ms); the app's first command at ${stats(firstCommand).median.toFixed(0)} ms`,
    first_command: stats(firstCommand),
    baseline_ready_ms: stats(selfReady),
  });
}

// --- the time clock -----------------------------------------------------------------------------------------

const BENCH_BUTTON = '__bench_button';
const COLOURS = ['rgb(99, 102, 241)', 'rgb(236, 72, 153)'];

/** 開始 → the record dialog painted, against a button's colour changed by a click, in the same window. */
export async function dialog({ app }) {
  const ours = [];
  const base = [];
  // The small change: a button of the bench's own whose click sets its colour.
  await app.eval(
    (id, colours) => {
      const b = document.createElement('button');
      b.id = id;
      b.type = 'button';
      b.textContent = 'bench';
      b.style.cssText = `position:fixed;left:8px;bottom:8px;z-index:2147483000;padding:4px 10px;border:0;color:#fff;background:${colours[0]}`;
      let n = 0;
      b.addEventListener('click', () => (b.style.backgroundColor = colours[++n % 2]));
      document.body.append(b);
    },
    BENCH_BUTTON,
    COLOURS,
  );
  const benchButton = await app.driver.findElement({ id: BENCH_BUTTON });
  await quietPage(app, 10, 500);
  try {
    for (let i = 0; i < FRAME_RUNS; i++) {
      const open = await app.byRole('button', '運動を開始する');
      const r = await measure(app, { trigger: 'click', marks: { painted: { dialog: '運動 - 開始' } }, timeout: 10_000 }, () => open.click(), 'the record dialog');
      ours.push(r.marks.painted);
      await app.click({ role: 'button', name: 'キャンセル' });
      await noDialog(app);
      await quietPage(app, 10, 500);
      const next = COLOURS[(i + 1) % 2];
      const c = await measure(app, { trigger: 'click', marks: { painted: { colour: { id: BENCH_BUTTON, value: next } } }, timeout: 10_000 }, () => benchButton.click(), 'a button\'s colour');
      base.push(c.marks.painted);
      await quietPage(app, 10, 500);
    }
  } finally {
    await app.eval((id) => document.getElementById(id)?.remove(), BENCH_BUTTON);
    await quietPage(app, 10, 500);
  }
  report({
    id: 'dialog_open',
    figure: '開始 → record dialog painted',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 1.5 },
    about: 'a click on 運動を開始する to the frame that shows the dialog painted, on the time clock with data; baseline: a click on a small button that sets its own colour, in the same window',
  });
}

/** 記録する → today's heat-map cell shows the record, against the record command's own round trip from the page. */
export async function recordToHeatMap({ app, ids }) {
  const ours = [];
  const banner = [];
  const base = [];
  const prefix = todayCellPrefix();
  for (let i = 0; i < RECORD_RUNS; i++) {
    const count = await todayCount(app);
    const { button, label } = await exerciseButton(app);
    await button.click();
    await app.find({ role: 'dialog', name: `運動 - ${label}` });
    await quietPage(app, 10, 300);
    const submit = await app.byRole('button', '記録する');
    const r = await measure(
      app,
      {
        trigger: 'click',
        marks: { heat: { countAbove: { prefix, count } }, banner: { text: `運動: ${label}を記録しました` } },
        timeout: 20_000,
      },
      () => submit.click(),
      'a record on the heat map',
    );
    ours.push(r.marks.heat);
    banner.push(r.marks.banner);
    await noDialog(app);
    await quietPage(app, 10, 500);
    // The same command the dialog ends with, for a one-shot category, whose state a record leaves alone.
    const b = await inPage(app, timedCommand, 'record', { action: 'log', categoryId: ids.water, memo: null, slackUserId: null, value: 1 });
    if (b.error) throw new Error(`record: ${b.error}`);
    base.push(b.ms);
    await quietPage(app, 5, 300);
  }
  report({
    id: 'record_heat_map',
    figure: '記録する → heat map updated',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 2 },
    about: 'a click on 記録する in the record dialog (運動, started and ended in turn) to the frame that shows today\'s heat-map cell with the new count painted; baseline: the record command\'s round trip from the page, answer parsed',
  });
  report({
    id: 'record_banner',
    figure: '記録する → completion banner',
    unit: 'ms',
    ours: stats(banner),
    baseline: stats(base),
    goal: { report: true },
    about: 'the same clicks to the frame that shows "運動: …を記録しました" painted',
  });
}

/** A key in the record dialog's memo field → painted, against a bare textarea in the same window. */
export async function keystroke({ app }) {
  const ours = [];
  const base = [];
  for (let round = 0; round < KEY_ROUNDS; round++) {
    const { button, label } = await exerciseButton(app);
    await button.click();
    await app.find({ role: 'dialog', name: `運動 - ${label}` });
    const memo = await app.byLabel('メモ（任意）');
    await memo.click();
    await quietPage(app, 10, 500);
    for (let k = 1; k <= KEYS; k++) {
      const r = await measure(
        app,
        { trigger: 'keydown', marks: { painted: { all: [{ targetLength: k }, { text: `${k}/255文字` }] } }, timeout: 10_000 },
        () => memo.sendKeys('a'),
        'a key in the memo',
      );
      ours.push(r.marks.painted);
      await quietPage(app, 3, 100);
    }
    await app.click({ role: 'button', name: 'キャンセル' });
    await noDialog(app);

    await app.eval(() => {
      const t = document.createElement('textarea');
      t.id = '__bench_textarea';
      t.rows = 3;
      t.style.cssText = 'position:fixed;left:8px;bottom:8px;z-index:2147483000;width:28rem';
      document.body.append(t);
    });
    const bare = await app.driver.findElement({ id: '__bench_textarea' });
    await bare.click();
    await quietPage(app, 10, 500);
    for (let k = 1; k <= KEYS; k++) {
      const r = await measure(app, { trigger: 'keydown', marks: { painted: { targetLength: k } }, timeout: 10_000 }, () => bare.sendKeys('a'), 'a key in a bare textarea');
      base.push(r.marks.painted);
      await quietPage(app, 3, 100);
    }
    await app.eval(() => document.getElementById('__bench_textarea')?.remove());
    await quietPage(app, 10, 500);
  }
  report({
    id: 'memo_keystroke',
    figure: 'memo keystroke → painted',
    unit: 'ms',
    ours: stats(ours),
    baseline: stats(base),
    goal: { ratio_at_most: 1.5 },
    about: 'a key in the record dialog\'s memo field to the frame that shows it and the counter painted; baseline: a key in a bare textarea added to the same window',
  });
}

// --- the history screen -------------------------------------------------------------------------------------

// A month of the same year with no records, to switch from: the nearest one beside the month, away from the
// busy ones.
function emptyBeside({ year, month }, busy) {
  for (let d = 1; d < 12; d++) {
    for (const m of [month + d, month - d]) {
      if (m < 1 || m > 12) continue;
      if (busy.some((b) => b.year === year && b.month === m)) continue;
      return { year, month: m };
    }
  }
  throw new Error(`no empty month beside ${year}-${month}`);
}

const busyMonths = () => [monthOf(new Date()), monthsBack(1), monthsBack(2), monthsBack(3)];

async function showMonth(app, { year, month }, marks, settlePlan) {
  return measure(
    app,
    { trigger: 'now', select: [['年', year], ['月', month]], marks, ...(settlePlan ? { settle: settlePlan } : {}), timeout: 60_000, trace: TRACE && !!settlePlan },
    null,
    `${year}-${month} on the history screen`,
  );
}

// The history screen shows its month chart (titled so) when the month holds a duration category's records.
const CHART_TITLE = '日別の実働';
const chartShown = (app) => app.eval((title) => (document.body.innerText || '').includes(title), CHART_TITLE);

/**
 * Choosing each of `months` in turn on the history screen (each after an empty month) to its first rows
 * painted and to all of them (the page's last change painted, once it stays still for a second);
 * `get_record_history` of the month from the same page after each. `runs` rounds counted after one that is
 * not. A month's `chart` (true or false, when given) is checked once it is shown. One result a month.
 */
async function monthSwitches(app, months, runs) {
  const busy = busyMonths();
  const results = months.map(() => ({ first: [], all: [], command: [], rowsInDom: [] }));
  for (let i = -1; i < runs; i++) {
    for (const [k, to] of months.entries()) {
      const away = emptyBeside(to, busy);
      await showMonth(app, away, { empty: { text: `${away.year}年${away.month}月の記録はありません` } });
      await quietPage(app, 10, 500);
      const r = await showMonth(app, to, { first: { labelPrefix: `編集 ${to.month}/` } }, { after: 'first', quiet: 1000, name: 'all' });
      await quietPage(app, 10, 500);
      if (to.chart !== undefined && (await chartShown(app)) !== to.chart) {
        throw new Error(`${to.year}-${to.month}: the month chart is ${to.chart ? 'not ' : ''}shown`);
      }
      const c = await inPage(app, timedCommand, 'get_record_history', { year: to.year, month: to.month });
      if (c.error) throw new Error(`get_record_history: ${c.error}`);
      if (i < 0) continue;
      results[k].first.push(r.marks.first);
      results[k].all.push(r.marks.all);
      results[k].rowsInDom.push(r.rows);
      results[k].command.push(c.ms);
    }
  }
  return results.map((m) => ({ first: stats(m.first), all: stats(m.all), command: stats(m.command), rowsInDom: stats(m.rowsInDom) }));
}

async function openHistory(rig) {
  const app = await rig.newApp();
  await app.driver.manage().setTimeouts({ script: 180_000 });
  await app.waitForPath('/');
  // The header takes clicks once the time clock's first calls are answered and the page is at rest.
  await clockReady(app);
  await quietPage(app, 5, 300);
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await quietPage(app, 10, 500);
  return app;
}

/** This month (some 300 records): switch → all rows, against its get_record_history. */
export async function monthSwitchFigure({ rig, bridge, thisMonth: planted }) {
  // The figures before may have recorded more this month.
  const thisMonth = { ...planted, count: (await bridge.ok('get_record_history', { year: planted.year, month: planted.month })).records.length };
  const app = await openHistory(rig);
  try {
    const [m] = await monthSwitches(app, [thisMonth], MONTH_RUNS);
    report({
      id: 'month_switch',
      figure: `month switch (${thisMonth.count} records) → all rows`,
      unit: 'ms',
      ours: m.all,
      baseline: m.command,
      goal: { ratio_at_most: 2 },
      about: `choosing this month after an empty one to the page's last change painted (still for 1 s after the first rows; ${m.rowsInDom.median} rows in the DOM then); baseline: the month's get_record_history from the same page`,
      first_rows: m.first,
      rows_in_dom: m.rowsInDom,
    });
    report({
      id: 'month_switch_first_rows',
      figure: `month switch (${thisMonth.count} records) → first rows`,
      unit: 'ms',
      ours: m.first,
      baseline: m.command,
      goal: { report: true },
      about: 'the same choices to the first row of the month painted on screen',
    });
  } finally {
    await app.close();
  }
}

/**
 * The long month: first rows against its command, all rows against the first rows, and the command through
 * the window's bridge against curl fetching the same URL. With the month chart (the long month holds a
 * duration category's records) against the same screen without it: `plainMonth`, as many records of one-shot
 * categories only, on the same days and times, chosen in turn with the long month.
 */
export async function longMonthFigures({ rig, longMonth, plainMonth, count, token }) {
  const app = await openHistory(rig);
  let m;
  let plain;
  try {
    [m, plain] = await monthSwitches(app, [{ ...longMonth, chart: true }, { ...plainMonth, chart: false }], MONTH_RUNS);
  } finally {
    await app.close();
  }
  report({
    id: 'large_month_first_rows',
    figure: `history screen, ${count} records: first rows`,
    unit: 'ms',
    ours: m.first,
    baseline: m.command,
    goal: { ratio_at_most: 2 },
    about: 'choosing the month after an empty one to its first row painted on screen, in the real window (what the user waits for before the month appears), the month chart shown; baseline: the month\'s get_record_history from the same page',
  });
  report({
    id: 'large_month_rendered',
    figure: `history screen, ${count} records: all rows`,
    unit: 'ms',
    ours: m.all,
    baseline: m.first,
    goal: { ratio_at_most: 1.2 },
    about: `the same choices to the page's last change painted (still for 1 s after the first rows; ${m.rowsInDom.median} rows in the DOM then); baseline: the first rows`,
    rows_in_dom: m.rowsInDom,
  });
  report({
    id: 'chart_first_rows',
    figure: `history with the chart, ${count} records: first rows`,
    unit: 'ms',
    ours: m.first,
    baseline: plain.first,
    goal: { ratio_at_most: 1.1 },
    about: `the long month's first rows with its month chart ("${CHART_TITLE}") shown; baseline: the first rows of a month of as many one-shot records on the same days and times, which shows no chart, chosen in turn`,
  });
  report({
    id: 'chart_all_rows',
    figure: `history with the chart, ${count} records: all rows`,
    unit: 'ms',
    ours: m.all,
    baseline: plain.all,
    goal: { ratio_at_most: 1.1 },
    about: `the same choices to the page's last change painted; baseline: the month without the chart likewise (${plain.rowsInDom.median} rows in the DOM then)`,
    rows_in_dom: plain.rowsInDom,
  });
  const url = `${rig.settings.RECORD_API_URL}/desktop/record/history?year=${longMonth.year}&month=${longMonth.month}`;
  const ca = rig.settings.TARNWICK_EXTRA_CA_CERTS;
  const curled = [];
  for (let i = 0; i < Math.max(5, MONTH_RUNS); i++) {
    const [ms] = await curlTimes(['--cacert', ca, '-H', `Authorization: Bearer ${token}`], [url]);
    curled.push(ms);
  }
  report({
    id: 'large_month_vs_curl',
    figure: `get_record_history, ${count} records, page vs curl`,
    unit: 'ms',
    ours: m.command,
    baseline: stats(curled),
    goal: { ratio_at_most: 1.5 },
    about: 'the command from the window\'s page through its bridge to the answer parsed; baseline: curl\'s own time for the same URL (connection and TLS included, its process start not)',
  });
}

// --- memory over a session ----------------------------------------------------------------------------------

/** Least-squares slope of `points` ([x, y]). */
function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  return sxx > 0 ? sxy / sxx : NaN;
}

const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '';
  }
};

/**
 * The anonymous memory of the app's processes (summed "Anonymous" of smaps_rollup) over a scripted session
 * of `minutes`: every minute a screen change (history, categories, back), every third minute a record
 * through the dialog; sampled every 15 s. The slope is fitted after a warm-up (the first 3 minutes, one round of the screens, or a
 * fifth of a shorter session), in MiB per hour.
 */
export async function sessionSlope({ rig, minutes }) {
  const app = await openClock(rig);
  const samples = [];
  const t0 = performance.now();
  const take = () => {
    const per = {};
    for (const pid of rig.appProcesses()) {
      const name = comm(pid) || String(pid);
      per[name] = (per[name] ?? 0) + smapsKb(pid, 'Anonymous') / 1024;
    }
    samples.push({ s: (performance.now() - t0) / 1000, per });
  };
  take();
  const timer = setInterval(take, 15_000);
  try {
    for (let minute = 0; minute < minutes; minute++) {
      const wait = t0 + minute * 60_000 - performance.now();
      if (wait > 0) await sleep(wait);
      if (minute % 3 === 0) {
        const { button, label } = await exerciseButton(app);
        await button.click();
        await app.find({ role: 'dialog', name: `運動 - ${label}` });
        await app.click({ role: 'button', name: '記録する' });
        await noDialog(app);
      } else {
        await app.click({ role: 'button', name: minute % 3 === 1 ? '履歴' : 'カテゴリー' });
        await app.waitForPath(minute % 3 === 1 ? '/history' : '/category');
        await quietPage(app, 10, 1000);
        await app.click({ role: 'link', name: 'ターンウィック' });
        await app.waitForPath('/');
        if (!(await inPage(app, clockShown, todayCellPrefix()))) throw new Error('the time clock did not come back');
      }
    }
    const wait = t0 + minutes * 60_000 - performance.now();
    if (wait > 0) await sleep(wait);
    take();
  } finally {
    clearInterval(timer);
    await app.close();
  }
  const warm = Math.min(180, (minutes * 60) / 5);
  const fitted = samples.filter((s) => s.s >= warm);
  const names = [...new Set(samples.flatMap((s) => Object.keys(s.per)))];
  const perHour = (pick) => slope(fitted.map((s) => [s.s / 3600, pick(s)]));
  const summed = perHour((s) => Object.values(s.per).reduce((a, b) => a + b, 0));
  const perProcess = Object.fromEntries(names.map((n) => [n, perHour((s) => s.per[n] ?? 0)]));
  const first = fitted[0];
  const last = fitted.at(-1);
  const total = (s) => Object.values(s.per).reduce((a, b) => a + b, 0);
  report({
    id: 'memory_slope',
    figure: `anonymous memory slope, ${minutes}-minute session`,
    unit: 'MiB/h',
    ours: stats([summed]),
    baseline: null,
    goal: { at_most: 2 },
    about: `summed Anonymous (smaps_rollup) of the app's processes, sampled every 15 s over a scripted session (a screen change every minute, a record every third), least-squares slope after ${warm} s; ${total(first).toFixed(1)} → ${total(last).toFixed(1)} MiB; per process: ${Object.entries(perProcess).map(([n, v]) => `${n} ${v.toFixed(2)}`).join(', ')}`,
    per_process: perProcess,
    samples: samples.map((s) => ({ s: Math.round(s.s), per: Object.fromEntries(Object.entries(s.per).map(([n, v]) => [n, Number(v.toFixed(2))])) })),
  });
}

// --- idle with a session running ----------------------------------------------------------------------------

/** The running time a duration category's row shows ("計測中" and then its time), or null. */
const runningText = (app) => app.eval(() => /計測中\s+([^\n]+)/.exec(document.body.innerText || '')?.[1] ?? null);

/**
 * CPU of the window's processes over `ms` on the time clock at rest with a duration category working (its
 * running time shown and updated every minute), in % of one core.
 */
export async function idleWithSession({ rig, ms }) {
  const app = await openClock(rig);
  let percent;
  let before;
  let after;
  try {
    before = await runningText(app);
    if (before === null) throw new Error('no category is working on the time clock');
    percent = await cpuPercent(() => rig.appProcesses(), ms);
    after = await runningText(app);
  } finally {
    await app.close();
  }
  report({
    id: 'idle_session',
    figure: `idle CPU over ${ms / 1000} s, a session running`,
    unit: '% of a core',
    ours: stats([percent]),
    baseline: null,
    goal: { at_most: 0.5 },
    about: `CPU time of the window's processes on the time clock at rest while 仕事 is working, its running time shown ("計測中 ${before}" → "${after}")`,
  });
}
