// Forgotten clock-outs, a month saved as CSV through the window's save dialog, and the app by keyboard
// alone, in the real window; every screen and an open dialog checked with axe-core.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { expectAxeClean } from './axe.mjs';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig();
const key = (app, ...keys) => app.driver.actions().sendKeys(...keys).perform();
const focusedName = (app) =>
  app.eval(() => {
    const el = document.activeElement;
    return el ? (el.getAttribute('aria-label') ?? el.textContent?.trim() ?? '') : '';
  });

/** Presses Tab until the focused element has this accessible name; fails after `max` presses. */
async function tabTo(app, name, { max = 60, back = false } = {}) {
  for (let i = 0; i < max; i++) {
    if ((await focusedName(app)) === name) return;
    await key(app, back ? Key.chord(Key.SHIFT, Key.TAB) : Key.TAB);
  }
  assert.fail(`Tab never reached ${JSON.stringify(name)} (last: ${JSON.stringify(await focusedName(app))})`);
}

/** Goes to the time clock through the header, so its screen reads everything again. */
async function reopenHome(app) {
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
}

async function createCategory(app, name, categoryType, unit = '') {
  const answer = await app.command('create_category', { name, categoryType, color: '#007aff', sortOrder: 0, unit });
  assert.equal(answer.success, true, JSON.stringify(answer));
  return answer.category.id;
}

/** Records now, then moves the record to `date` at `time` (+09:00) the way the edit dialog does. */
async function recordAt(app, categoryId, action, date, time, memo = '') {
  assert.equal((await app.command('record', { action, categoryId, memo })).success, true);
  const [year, month] = await app.eval(() => [new Date().getFullYear(), new Date().getMonth() + 1]);
  const records = (await app.command('get_record_history', { year, month })).records;
  const latest = records.filter((r) => r.category_id === categoryId && r.action === action).sort((a, b) => b.id - a.id)[0];
  const answer = await app.command('update_record', { id: latest.id, categoryId, action, datetime: `${date}T${time}:00+09:00`, memo });
  assert.equal(answer.success, true, JSON.stringify(answer));
}

test('the login screen has no serious accessibility findings', async () => {
  const app = await rig.newApp();
  await app.waitForPath('/login');
  await app.waitForText('日々を楽しむ人生のノルカ記録');
  await expectAxeClean(app, 'the login screen');
  await app.close();
});

test('a category left working two days ago is noticed and corrected through the history', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  await app.waitForPath('/');
  const work = await createCategory(app, '仕事', 'duration');
  const study = await createCategory(app, '勉強', 'duration');
  // Two days back: left open longer than the 16-hour limit at any hour the test runs.
  const yesterday = await app.eval(() => {
    const d = new Date();
    d.setDate(d.getDate() - 2);
    const p = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
  });
  await recordAt(app, work, 'in', yesterday, '09:00');
  await recordAt(app, study, 'in', yesterday, '10:00');
  await recordAt(app, study, 'break', yesterday, '11:00');

  await reopenHome(app);
  await app.waitForText('終了の記録忘れ');
  await app.waitForText('09:00から計測中のままです。終了が記録されていません。');
  await app.waitForText('11:00から休憩中のままです。終了が記録されていません。');
  await app.screenshot('forgotten-clock-out');
  await expectAxeClean(app, 'the time clock with notices');

  // Dismissed: gone for that day, and stays gone when the screen is opened again.
  await app.click({ role: 'button', name: /^勉強の.*の通知を閉じる$/ });
  await app.expectNoText('11:00から休憩中のままです。');
  await reopenHome(app);
  await app.waitForText('09:00から計測中のままです。');
  await app.expectNoText('11:00から休憩中のままです。');

  // Followed: the history opens on that month with the day in view; an "out" closes it.
  await app.click({ role: 'button', name: /^仕事の.*を履歴で修正する$/ });
  await app.waitForPath('/history');
  const [y, m] = yesterday.split('-').map(Number);
  assert.equal(await app.eval(() => location.search), `?year=${y}&month=${m}&day=${yesterday}`);
  await app.waitFor(
    () =>
      app.eval((day) => {
        const r = document.querySelector(`[data-date="${day}"]`)?.getBoundingClientRect();
        return r && r.top >= 0 && r.top < innerHeight;
      }, yesterday),
    { message: 'the day in view' },
  );
  await app.click({ role: 'button', name: '追加' });
  const dialog = await app.byRole('dialog', '記録を追加');
  for (const [label, value] of [['カテゴリー', String(work)], ['アクション', 'out']]) {
    const select = await app.find({ role: 'combobox', name: label, within: dialog });
    await app.eval((el, v) => {
      el.value = v;
      el.dispatchEvent(new Event('change', { bubbles: true }));
    }, select, value);
  }
  await app.click({ role: 'button', name: '追加', within: dialog });
  await app.waitForText('記録を追加しました');

  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
  await app.waitForText('day streak');
  await app.expectNoText('終了の記録忘れ');
  await app.close();
});

test('the shown month is saved as CSV through the save dialog and reads back in Python', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  const water = await createCategory(app, '水', 'one_shot', 'L');
  const today = await app.eval(() => {
    const d = new Date();
    const p = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
  });
  const memos = ['a, b', 'say "hi"', 'two\nlines', '🍣 寿司', '=1+1', '@x'];
  for (const memo of memos) {
    assert.equal((await app.command('record', { action: 'log', categoryId: water, memo, value: 1.5 })).success, true);
  }
  rmSync(rig.savePath, { force: true });

  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.waitForText('月次レポート');
  await expectAxeClean(app, 'the history screen');
  await app.click({ role: 'button', name: /^編集 / });
  const edit = await app.byRole('dialog', '記録を編集');
  await app.click({ role: 'combobox', name: '記録日時', within: edit });
  await app.byRole('dialog', '日付を選択');
  await expectAxeClean(app, 'the edit dialog with its calendar open');
  await key(app, Key.ESCAPE);
  await app.expectNoText('前の月');
  await key(app, Key.ESCAPE);
  await app.expectNoText('記録を編集');

  await app.click({ role: 'button', name: 'CSV' });
  await app.waitForText(`CSVを保存しました: ${rig.savePath}`);

  const bytes = readFileSync(rig.savePath);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'a byte-order mark');
  const rows = JSON.parse(
    execFileSync('python3', [
      '-c',
      'import csv, json, sys\nwith open(sys.argv[1], encoding="utf-8-sig", newline="") as f:\n    print(json.dumps(list(csv.reader(f))))',
      rig.savePath,
    ]).toString(),
  );
  const [year, month] = today.split('-').map(Number);
  const records = (await app.command('get_record_history', { year, month })).records;
  const blank = rows.findIndex((r) => r.length === 0);
  assert.deepEqual(rows[0], ['日付', '時刻', 'カテゴリー', 'タイプ', 'アクション', '値', '単位', 'メモ']);
  assert.equal(blank - 1, records.length, 'one row per record');
  const waterRows = rows.slice(1, blank).filter((r) => r[2] === '水');
  const guarded = (memo) => (/^[=+\-@]/.test(memo) ? `'${memo}` : memo);
  assert.deepEqual(
    waterRows.map((r) => [r[0], r[4], r[5], r[6], r[7]]),
    memos.map((memo) => [today, 'ログ', '1.5', 'L', guarded(memo)]),
  );
  assert.deepEqual(rows[blank + 1], ['カテゴリー', 'タイプ', '合計', '単位', '活動日数', '未完了日数']);
  assert.deepEqual(
    rows.slice(blank + 2).find((r) => r[0] === '水'),
    ['水', '単発タイプ', '9', 'L', '', ''],
  );
  await app.close();
});

test('by keyboard alone: the shortcuts, "in" and "out" on the time clock, and every screen axe-clean', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  await app.waitForPath('/');
  await app.waitForText('day streak');
  await app.eval(() => document.activeElement?.blur());

  // "?" lists the keys; Escape closes the list.
  await key(app, '?');
  await app.byRole('dialog', 'キーボードショートカット');
  await expectAxeClean(app, 'the shortcuts dialog');
  await key(app, Key.ESCAPE);
  await app.expectNoText('キーボードショートカット');

  // A number key opens that category's next action; the dialog is worked with Tab and Enter.
  const first = '仕事';
  const position = await app.eval((name) => [...document.querySelectorAll('.rows .name')].findIndex((el) => el.textContent === name), first);
  assert.ok(position >= 0 && position < 9, `${first} is among the first nine rows`);
  await key(app, String(position + 1));
  await app.byRole('dialog', `${first} - 開始`);
  await expectAxeClean(app, 'the record dialog');
  await tabTo(app, '記録する');
  await key(app, Key.ENTER);
  await app.waitForText(`${first}: 開始を記録しました`);

  await tabTo(app, `${first}を終了する`);
  const outline = await app.eval(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.notEqual(outline, 'none', 'the focused button shows its focus');
  await key(app, Key.ENTER);
  await app.byRole('dialog', `${first} - 終了`);
  await tabTo(app, '記録する');
  await key(app, Key.ENTER);
  await app.waitForText(`${first}: 終了を記録しました`);

  const [year, month] = await app.eval(() => [new Date().getFullYear(), new Date().getMonth() + 1]);
  const records = (await app.command('get_record_history', { year, month })).records;
  const mine = records.filter((r) => r.category_name === first).sort((a, b) => Date.parse(a.datetime) - Date.parse(b.datetime) || a.id - b.id);
  assert.deepEqual(mine.slice(-2).map((r) => r.action), ['in', 'out']);
  await expectAxeClean(app, 'the time clock');

  // The header's buttons lead on by keyboard as well.
  await tabTo(app, 'カテゴリー', { back: true });
  await key(app, Key.ENTER);
  await app.waitForPath('/category');
  await expectAxeClean(app, 'the category screen');
  await app.close();
});
