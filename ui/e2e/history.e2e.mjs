// Reviewing and correcting a month in the real window: the report's minutes for a recorded day, a record
// added, a record's time changed (and the minutes with it), a record deleted; markup in a memo or a unit
// stays text.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig();
const MEMO_XSS = '<img src=x onerror="window.__xss=\'memo\'">';
const UNIT_XSS = '<img src=x onerror="window.__xss=\'unit\'">';

/** The text of the report card of a category. */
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

async function expectReport(app, name, pattern) {
  await app.waitFor(async () => pattern.test((await reportCard(app, name)) ?? ''), {
    message: `the report of ${name} to match ${pattern}`,
  });
}

test('reviews a day, adds, corrects and deletes records on the history screen', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);

  const ids = {};
  for (const [name, categoryType, color, unit] of [
    ['仕事', 'duration', '#007aff', '時間'],
    ['読書', 'one_shot', '#34c759', 'ページ'],
    ['水', 'one_shot', '#5ac8fa', UNIT_XSS],
  ]) {
    const answer = await app.command('create_category', { name, categoryType, color, sortOrder: 0, unit });
    assert.equal(answer.success, true, JSON.stringify(answer));
    ids[name] = answer.category.id;
  }

  // A working day: in 09:00, break 12:00, back 13:00, out 18:00 (+09:00), recorded now and then moved to
  // those times the way the edit dialog does.
  const day = [];
  for (const [action, time] of [['in', '09:00'], ['break', '12:00'], ['back', '13:00'], ['out', '18:00']]) {
    const answer = await app.command('record', { action, categoryId: ids['仕事'], memo: '' });
    assert.equal(answer.success, true, JSON.stringify(answer));
    day.push([action, time]);
  }
  await app.command('record', { action: 'log', categoryId: ids['水'], memo: '', value: 2 });
  const [year, month] = await app.eval(() => [new Date().getFullYear(), new Date().getMonth() + 1]);
  let records = (await app.command('get_record_history', { year, month })).records;
  const date = records[0].date;
  for (const [action, time] of day) {
    const record = records.find((r) => r.action === action);
    const answer = await app.command('update_record', {
      id: record.id, categoryId: ids['仕事'], action, datetime: `${date}T${time}:00+09:00`, memo: '',
    });
    assert.equal(answer.success, true, JSON.stringify(answer));
  }

  // The sign-in completed in the browser has taken the app to the time clock; the header leads on.
  await app.waitForPath('/');
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.waitForText('月次レポート');
  await expectReport(app, '仕事', /8時間(?!\d)/);
  await expectReport(app, '仕事', /1日間活動/);
  await app.waitForText(UNIT_XSS);

  // Add a one-shot record with a value and a memo that looks like markup.
  await app.click({ role: 'button', name: '追加' });
  let dialog = await app.byRole('dialog', '記録を追加');
  const categorySelect = await app.find({ role: 'combobox', name: 'カテゴリー', within: dialog });
  await app.eval((select, id) => {
    select.value = String(id);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, categorySelect, ids['読書']);
  await app.type({ label: '数値', within: dialog }, '12');
  await app.type({ label: 'メモ', within: dialog }, MEMO_XSS);
  await app.click({ role: 'button', name: '追加', within: dialog });
  await app.waitForText('記録を追加しました');
  await app.expectNoText('記録を追加');
  await expectReport(app, '読書', /12\s*ページ/);
  await app.waitForText(MEMO_XSS);
  await app.screenshot('history');

  // Move the end of the day to 19:00: the day is worth an hour more.
  await app.click({ role: 'button', name: /^編集 .*18:00 仕事 終了$/ });
  dialog = await app.byRole('dialog', '記録を編集');
  await app.type({ label: '時', within: dialog }, '19');
  await app.click({ role: 'combobox', name: '記録日時', within: dialog });
  await app.byRole('dialog', '日付を選択');
  await app.screenshot('history-edit');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.expectNoText('前の月');
  await app.click({ role: 'button', name: '保存', within: dialog });
  await app.expectNoText('記録を編集');
  await expectReport(app, '仕事', /9時間(?!\d)/);
  records = (await app.command('get_record_history', { year, month })).records;
  assert.equal(records.find((r) => r.action === 'out').datetime.slice(0, 16), `${date}T19:00`);

  // Delete the break: the hour it took counts as work again.
  await app.click({ role: 'button', name: /^削除 .*12:00 仕事 休憩開始$/ });
  dialog = await app.byRole('dialog', '記録を削除');
  await app.waitForText('以下の記録を削除しますか？この操作は取り消せません。');
  await app.click({ role: 'button', name: '削除', within: dialog });
  await app.waitForText('記録を削除しました');
  await expectReport(app, '仕事', /10時間(?!\d)/);

  assert.equal(await app.eval(() => window.__xss ?? null), null);
  assert.equal(await app.eval(() => document.querySelectorAll('img[src="x"]').length), 0);
  await app.close();
});
