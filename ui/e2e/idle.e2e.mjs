// Away from the desk in the real window: the session's idle time comes from the tests' Mutter IdleMonitor on a
// bus of the window's own (tarnwick-test-idle-host). Working, then no input past the preferences' threshold,
// then back: the window asks, "休憩として記録" records a break at the last input and a back at the answer, the
// history lists both and the month report leaves the stretch out of the work time.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { startDesktopSession } from './desktopSession.mjs';
import { BUILD_DIR, Rig, signInByCommand, waitUntil } from './rig.mjs';

// The session is started before the rig, so that the window the driver starts finds its bus in its
// environment (the rig reads `session` when it starts).
const session = {};
const rig = new Rig({ env: session });
let desktop;
before(
  async () => {
    desktop = await startDesktopSession(BUILD_DIR, { idleMonitor: true });
    session.DBUS_SESSION_BUS_ADDRESS = desktop.address;
    await rig.start();
  },
  { timeout: 90_000 },
);
afterEach(() => rig.closeApps(), { timeout: 30_000 });
after(
  async () => {
    await rig.stop();
    await desktop?.stop();
  },
  { timeout: 60_000 },
);

const MINUTE = 60_000;
const THRESHOLD_MINUTES = 5;
// Below the default threshold (10 minutes): a question proves the preferences' threshold is the one applied.
const AWAY_MINUTES = 8;

/** "HH:MM" of an instant in the window's zone (+09:00). */
const tokyoHhMm = (ms) => new Date(ms + 9 * 60 * MINUTE).toISOString().slice(11, 16);

/** The text of the month report's card of a category. */
function reportCard(app, name) {
  return app.eval((categoryName) => {
    const heading = [...document.querySelectorAll('h2, h3')].find((h) => h.textContent.includes('月次レポート'));
    const report = heading?.closest('section') ?? document;
    const card = [...report.querySelectorAll('li, article, .report-card, div')].find(
      (el) => el.children.length > 0 && [...el.querySelectorAll('*')].some((c) => c.textContent === categoryName) && el.textContent.length < 200,
    );
    return card?.textContent.replace(/\s+/g, ' ').trim() ?? null;
  }, name);
}

test('a stretch away while working is asked about, and 休憩として記録 records it as a break', async () => {
  // The last input was a stretch ago and none has come since: the first read of the monitor after the
  // category starts working finds the user away since then.
  const setFrom = Date.now();
  await desktop.setIdle(AWAY_MINUTES * MINUTE);
  const [leftFrom, leftBy] = [setFrom - AWAY_MINUTES * MINUTE, Date.now() - AWAY_MINUTES * MINUTE];
  const preferencesDir = join(rig.home, 'Library', 'Application Support', 'tarnwick');
  mkdirSync(preferencesDir, { recursive: true });
  writeFileSync(join(preferencesDir, 'preferences.json'), JSON.stringify({ idle_detection_enabled: true, idle_minutes: THRESHOLD_MINUTES }));

  const app = await rig.newApp();
  await signInByCommand(app);
  await app.waitForPath('/');
  const made = await app.command('create_category', { name: '仕事', categoryType: 'duration', color: '#007aff', sortOrder: 0 });
  assert.equal(made.success, true, JSON.stringify(made));
  const workId = made.category.id;
  const [year, month] = await app.eval(() => [new Date().getFullYear(), new Date().getMonth() + 1]);
  const history = async () => (await app.command('get_record_history', { year, month })).records;

  // Working since well before the stretch began: the "in" is moved back the way the edit dialog does.
  const inAnswer = await app.command('record', { action: 'in', categoryId: workId, memo: '' });
  assert.equal(inAnswer.success, true, JSON.stringify(inAnswer));
  const inAt = new Date(Date.now() - (AWAY_MINUTES + 10) * MINUTE);
  inAt.setUTCMilliseconds(0);
  const [inRecord] = await history();
  const moved = await app.command('update_record', {
    id: inRecord.id, categoryId: workId, action: 'in', datetime: inAt.toISOString().replace(/\.000Z$/, 'Z'), memo: '',
  });
  assert.equal(moved.success, true, JSON.stringify(moved));
  // The list is read when the screen opens: go there again through the header.
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
  await app.waitForText('計測中');

  // Away, the window looks for the return every two seconds: a few reads in a row show it is watching. (The
  // "in" was recorded after the stretch began, as the monitor tells it; moved back, the stretch lies inside
  // the session.)
  const reads = await desktop.idleReads();
  await waitUntil(async () => (await desktop.idleReads()) >= reads + 3, { message: 'the window to watch for the return', timeout: 30_000 });
  await desktop.setIdle(0);

  const dialog = await app.byRole('dialog', '離席の確認');
  const message = await app.eval(() => document.querySelector('[data-testid="idle-question"]')?.textContent ?? '');
  assert.match(message, new RegExp(`^\\d\\d:\\d\\dから${AWAY_MINUTES}分間操作がありませんでした$`));
  await app.screenshot('idle-question');

  const answeredFrom = Date.now();
  await app.click({ role: 'button', name: '休憩として記録', within: dialog });
  await app.expectNoText('離席の確認');
  let records = [];
  await waitUntil(async () => (records = await history()).length >= 3, { message: 'the answer to be recorded' });
  const answeredBy = Date.now();

  assert.deepEqual(records.map((r) => r.action), ['in', 'break', 'back'], JSON.stringify(records));
  const [breakAt, backAt] = records.slice(1).map((r) => Date.parse(r.datetime));
  // The break is the last input as the monitor told it (to the second), not when the window noticed.
  assert.ok(breakAt >= leftFrom - 1000 && breakAt <= leftBy + 1000, `break at ${records[1].datetime}`);
  assert.ok(breakAt > inAt.getTime());
  assert.equal(message.slice(0, 5), tokyoHhMm(breakAt));
  assert.ok(backAt >= answeredFrom - 1000 && backAt <= answeredBy + 1000, `back at ${records[2].datetime}`);

  // The day ends now; the report counts the work time without the stretch away.
  const out = await app.command('record', { action: 'out', categoryId: workId, memo: '' });
  assert.equal(out.success, true, JSON.stringify(out));
  const outAt = Date.parse((await history()).at(-1).datetime);
  const worked = Math.round((outAt - inAt.getTime() - (backAt - breakAt)) / MINUTE);
  const span = Math.round((outAt - inAt.getTime()) / MINUTE);
  assert.ok(span - worked >= AWAY_MINUTES, `worked ${worked} of ${span} minutes`);

  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.waitForText('月次レポート');
  await app.find({ role: 'button', name: new RegExp(`^編集 .*${tokyoHhMm(breakAt)} 仕事 休憩開始$`) });
  await app.find({ role: 'button', name: new RegExp(`^編集 .*${tokyoHhMm(backAt)} 仕事 休憩終了$`) });
  await app.waitFor(
    async () => {
      const minutes = /(?<![\d時間])(\d+)分/.exec((await reportCard(app, '仕事')) ?? '')?.[1];
      return minutes !== undefined && Math.abs(Number(minutes) - worked) <= 1;
    },
    { message: `the report of 仕事 to show about ${worked} minutes, not the ${span} of the whole span` },
  );
  await app.close();
});
