// Recording while the service cannot be reached, in the real window: the reference backend stopped, an
// action kept on the device from the record dialog, the state and the 未送信 badge as if recorded, the month
// read earlier shown with its note, logout asking first; the backend started again on the same data, and the
// action is on the service at the moment it was pressed within the network monitor's period. Then a damaged
// database file: moved aside, one toast, recording online still works.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { signInByCommand, useRig } from './rig.mjs';

// The network monitor's check probes the backend, so that it finds the network gone while it is stopped.
const rig = useRig({ probeBackend: true });
const configDir = () => join(rig.home, 'Library', 'Application Support', 'tarnwick');
const SAVED = 'オフラインのため端末に保存しました。接続が戻ると送信します。';
const NETWORK = 'ネットワークエラーが発生しました。接続を確認してください。';
// The network monitor's period here; the send follows the first check that finds the backend again.
const CHECK_MS = 1000;

const thisMonth = (app) => app.eval(() => ({ year: new Date().getFullYear(), month: new Date().getMonth() + 1 }));

/** Signed in on the time clock with the category 仕事 listed, the network checked every CHECK_MS. */
async function signedInWithWork(app) {
  if ((await app.command('get_login_status')) !== 'LoggedIn') await signInByCommand(app);
  await app.waitForPath('/');
  const listed = await app.command('get_categories');
  if (!listed.categories?.some((c) => c.name === '仕事')) {
    const made = await app.command('create_category', { name: '仕事', categoryType: 'duration', color: '#007aff', sortOrder: 0 });
    assert.equal(made.success, true, JSON.stringify(made));
    // The list is read when the screen opens: open it again through the header.
    await app.click({ role: 'button', name: '履歴' });
    await app.waitForPath('/history');
    await app.click({ role: 'link', name: 'ターンウィック' });
    await app.waitForPath('/');
  }
  await app.byRole('button', /^仕事を/);
  await app.setNetworkCheckPeriod(CHECK_MS);
}

/** Presses the row's first button and 記録する in its dialog. */
async function press(app, label, title) {
  await app.click({ role: 'button', name: label });
  await app.byRole('dialog', title);
  await app.click({ role: 'button', name: '記録する' });
}

const badge = (app) => app.findAll({ role: 'button', name: /^未送信 \d+$/ });

test('an action pressed while the service is down is kept, shown as recorded, and sent at the moment pressed', async () => {
  const app = await rig.newApp();
  await signedInWithWork(app);
  const month = await thisMonth(app);
  const before = (await app.command('get_record_history', month)).records ?? [];

  await rig.stopBackend();
  await press(app, '仕事を開始する', '仕事 - 開始');
  // The dialog's texts are as they always were; it also offers to keep the action.
  await app.waitForText(NETWORK);
  await app.click({ role: 'button', name: '端末に保存して後で送信' });
  await app.waitForText(SAVED);
  await app.expectNoText('仕事 - 開始');
  await app.waitForText('計測中');
  await app.byRole('button', '未送信 1');
  await app.screenshot('offline-badge');
  const [kept] = (await app.command('get_offline_queue')).entries;
  assert.equal(kept.action, 'in');
  assert.equal(kept.state, 'waiting');

  await app.click({ role: 'button', name: '未送信 1' });
  await app.byRole('dialog', '未送信の記録');
  await app.waitForText('送信待ち');
  await app.waitFor(() => app.eval(() => document.getAnimations().every((a) => a.playState !== 'running')), { message: 'the dialog to settle' });
  await app.screenshot('offline-list');
  await app.click({ role: 'button', name: '閉じる' });
  await app.expectNoText('送信待ち');

  // The history: the month read before the backend went, with its note, and the action in its date group.
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.waitForText(/^オフライン — .+時点のデータ$/);
  await app.waitForText(/^未送信$/);
  assert.equal(await app.eval(() => document.querySelectorAll('li.row .unsent').length), 1);
  await app.screenshot('offline-history');

  // Logging out while it waits asks first; not logging out keeps everything as it was.
  await app.click({ role: 'button', name: 'プロフィールメニューを開く' });
  await app.click({ role: 'button', name: 'ログアウト' });
  await app.waitForText(
    '未送信の記録が1件あります。ログアウトしても端末に残り、次にこのアカウントでログインしたときに送信されます。',
  );
  await app.screenshot('offline-logout-question');
  await app.click({ role: 'button', name: 'キャンセル' });
  assert.equal(await app.command('get_login_status'), 'LoggedIn');

  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
  await rig.startBackend();
  const started = Date.now();
  await app.waitFor(async () => (await badge(app)).length === 0, { timeout: 20_000, message: 'the badge to go' });
  const took = Date.now() - started;
  assert.ok(took < 15_000, `sent ${took} ms after the backend came back`);

  const after = (await app.command('get_record_history', month)).records;
  const added = after.filter((r) => !before.some((b) => b.id === r.id));
  assert.equal(added.length, 1, JSON.stringify(added));
  assert.equal(added[0].action, 'in');
  assert.equal(Date.parse(added[0].datetime), Date.parse(kept.pressed_at), `${added[0].datetime} is not ${kept.pressed_at}`);
  assert.deepEqual((await app.command('get_offline_queue')).entries, []);

  // Once sent it is an ordinary record at the moment pressed.
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.expectNoText(/^オフライン — /);
  const shown = await app.eval(() => [...document.querySelectorAll('li.row')].map((li) => [li.querySelector('time')?.getAttribute('datetime'), li.querySelector('.unsent') !== null]));
  assert.ok(shown.some(([datetime, unsent]) => Date.parse(datetime) === Date.parse(kept.pressed_at) && !unsent), JSON.stringify(shown));
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
  // The session goes on from the state the kept action left: the next press is 終了, recorded online.
  await press(app, '仕事を終了する', '仕事 - 終了');
  await app.waitForText('仕事: 終了を記録しました');
});

test('with the preference on, the action is kept without the extra press', async () => {
  mkdirSync(configDir(), { recursive: true });
  writeFileSync(join(configDir(), 'preferences.json'), JSON.stringify({ offline_auto_queue: true }), { mode: 0o600 });
  const app = await rig.newApp();
  await signedInWithWork(app);
  await rig.stopBackend();
  await press(app, '仕事を開始する', '仕事 - 開始');
  const kept = await app.waitFor(
    async () => ((await app.findAll({ text: SAVED })).length ? 'kept' : (await app.findAll({ role: 'button', name: '端末に保存して後で送信' })).length ? 'asked' : null),
    { message: 'the action kept, or the offer to keep it' },
  );
  assert.equal(kept, 'kept', 'with the preference on, the dialog asked instead of keeping the action');
  await app.expectNoText('仕事 - 開始');
  await app.byRole('button', '未送信 1');
  await rig.startBackend();
  await app.waitFor(async () => (await badge(app)).length === 0, { timeout: 20_000, message: 'the badge to go' });
});

test('a damaged database file is moved aside with one toast, and recording online still works', async () => {
  mkdirSync(configDir(), { recursive: true });
  writeFileSync(join(configDir(), 'offline-queue.sqlite3'), 'not a database '.repeat(40), { mode: 0o600 });
  const app = await rig.newApp();
  await signedInWithWork(app);
  const toast = /^端末のオフライン保存データを読めなかったため、別名で退避しました（offline-queue\.sqlite3\.corrupt-\d{8}T\d{6}Z(-\d+)?）$/;
  await app.waitForText(toast);
  const moved = readdirSync(configDir()).filter((name) => /^offline-queue\.sqlite3\.corrupt-/.test(name) && !/-(wal|shm)$/.test(name));
  assert.equal(moved.length, 1, moved.join(', '));
  assert.ok(existsSync(join(configDir(), 'offline-queue.sqlite3')));

  const label = (await app.findAll({ role: 'button', name: '仕事を開始する' })).length ? '仕事を開始する' : '仕事を終了する';
  await press(app, label, label === '仕事を開始する' ? '仕事 - 開始' : '仕事 - 終了');
  await app.waitForText(label === '仕事を開始する' ? '仕事: 開始を記録しました' : '仕事: 終了を記録しました');

  // Once: another screen, and the page read again, say nothing more.
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.eval(() => location.reload());
  await app.waitForPath('/history');
  await app.waitFor(() => app.eval(() => document.readyState === 'complete' && !!document.querySelector('.toolbar')), { message: 'the history again' });
  // The notice is the file's, taken once: nobody is told again.
  assert.equal((await app.command('get_offline_queue')).moved_aside, null);
  assert.equal((await app.findAll({ text: toast })).length, 0);
});
