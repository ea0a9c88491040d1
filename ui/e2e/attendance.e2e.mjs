// The attendance day in the real window: a night shift corrected with update_record counts 8時間 for the
// evening it began, in the report, its attendance card and the month chart; the time clock's running time
// ticks on an injected clock; the chart and the time clock are looked at and checked with axe-core.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAxeClean } from './axe.mjs';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig();
const pad = (n) => String(n).padStart(2, '0');

async function createCategory(app, name, color) {
  const answer = await app.command('create_category', { name, categoryType: 'duration', color, sortOrder: 0, unit: '' });
  assert.equal(answer.success, true, JSON.stringify(answer));
  return answer.category.id;
}

/** Records now, then moves the record to `datetime` the way the edit dialog does. */
async function recordAt(app, categoryId, action, datetime) {
  assert.equal((await app.command('record', { action, categoryId, memo: '' })).success, true);
  const [year, month] = await app.eval(() => [new Date().getFullYear(), new Date().getMonth() + 1]);
  const records = (await app.command('get_record_history', { year, month })).records;
  const latest = records.filter((r) => r.category_id === categoryId && r.action === action).sort((a, b) => b.id - a.id)[0];
  const answer = await app.command('update_record', { id: latest.id, categoryId, action, datetime, memo: '' });
  assert.equal(answer.success, true, JSON.stringify(answer));
}

/** The local date `days` from today, YYYY-MM-DD (the rig's zone is the backend's +09:00). */
const dateFromToday = (app, days) =>
  app.eval((n) => {
    const d = new Date();
    d.setDate(d.getDate() + n);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  }, days);

async function reopenHome(app) {
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
}

/** A row's text with its spaces folded, and its buttons' names. */
const clockRow = (app, name) =>
  app.eval((categoryName) => {
    const row = [...document.querySelectorAll('li.row')].find((li) => li.querySelector('.name')?.textContent === categoryName);
    return row && { text: row.textContent.replace(/\s+/g, ' '), buttons: [...row.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')) };
  }, name);

async function expectRowText(app, name, ...parts) {
  await app.waitFor(async () => {
    const row = await clockRow(app, name);
    return row && parts.every((p) => row.text.includes(p));
  }, { message: `the row of ${name} to show ${parts.join(', ')}` }).catch(async (e) => {
    throw new Error(`${e.message}; the row reads ${JSON.stringify(await clockRow(app, name))}`);
  });
}

test('a night shift made with update_record is 8時間 for the evening it began, in the report and in the chart', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  await app.waitForPath('/');
  const work = await createCategory(app, '仕事', '#007aff');

  // The 10th of last month, 22:00 to 06:00 the next morning: a month wholly past whenever the test runs.
  const [year, month] = await app.eval(() => {
    const d = new Date();
    d.setDate(1);
    d.setMonth(d.getMonth() - 1);
    return [d.getFullYear(), d.getMonth() + 1];
  });
  const day = (d) => `${year}-${pad(month)}-${pad(d)}`;
  await recordAt(app, work, 'in', `${day(10)}T22:00:00+09:00`);
  await recordAt(app, work, 'out', `${day(11)}T06:00:00+09:00`);

  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  for (const [label, value] of [['年', year], ['月', month]]) {
    const select = await app.byRole('combobox', label);
    await app.eval((el, v) => {
      el.value = String(v);
      el.dispatchEvent(new Event('change', { bubbles: true }));
    }, select, value);
  }
  await app.waitForText('月次レポート');

  const report = () =>
    app.eval(() => {
      const section = [...document.querySelectorAll('h2')].find((h) => h.textContent === '月次レポート')?.closest('section');
      const card = [...(section?.querySelectorAll('article') ?? [])].find((a) => a.querySelector('.badge')?.textContent === '仕事');
      const figures = Object.fromEntries([...(section?.querySelectorAll('.attendance .figure') ?? [])].map((f) => [f.querySelector('dt').textContent, f.querySelector('dd').textContent]));
      return { card: card?.querySelector('.total')?.textContent ?? null, figures };
    });
  await app.waitFor(async () => (await report()).card === '8時間', { message: 'the report of 仕事 to read 8時間' });
  assert.deepEqual((await report()).figures, { 実働: '8時間', 出勤日数: '1日', 休憩: '0分', 所定: '8時間', 残業: '0分', 深夜: '7時間' });

  // The chart: the 10th holds the whole shift, the 11th nothing.
  const bar = async (d) => app.eval((date) => document.querySelector(`button.bar[data-day="${date}"]`)?.getAttribute('aria-label'), day(d));
  assert.match(await bar(10), /合計 8時間、仕事 8時間$/);
  assert.match(await bar(11), /記録なし$/);
  const tenth = await app.find({ role: 'button', name: /^\d+月10日.*合計 8時間/ });
  await app.eval((el) => el.focus(), tenth);
  await app.waitForText('仕事 8時間', { timeout: 3000 });
  await app.screenshot('attendance-chart');
  await expectAxeClean(app, 'the history screen with the month chart');

  // A bar brings its day's records into view.
  await app.click(tenth);
  await app.waitFor(
    () =>
      app.eval((date) => {
        const r = document.querySelector(`[data-date="${date}"]`)?.getBoundingClientRect();
        return r && r.top >= 0 && r.top < innerHeight;
      }, day(10)),
    { message: 'the 10th in view' },
  );
  await app.close();
});

test('the time clock shows a night shift still working and a break, and their running time ticks on an injected clock', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  await app.waitForPath('/');
  const night = await createCategory(app, '夜勤', '#5856d6');
  const work = await createCategory(app, '日勤', '#007aff');
  const [today, yesterday] = [await dateFromToday(app, 0), await dateFromToday(app, -1)];
  await recordAt(app, night, 'in', `${yesterday}T22:00:00+09:00`);
  await recordAt(app, work, 'in', `${today}T00:30:00+09:00`);
  await recordAt(app, work, 'break', `${today}T00:50:00+09:00`);

  // 01:05 today: the night shift began yesterday and is still under way.
  await app.installClock(`${today}T01:05:00+09:00`);
  await reopenHome(app);
  await expectRowText(app, '夜勤', '計測中 3時間5分', '昨日 22:00から');
  assert.deepEqual((await clockRow(app, '夜勤')).buttons, ['夜勤の休憩を開始する', '夜勤を終了する']);
  await expectRowText(app, '日勤', '休憩中 15分', '実働 20分', '今日 20分');
  await app.waitForText('今日の実働 20分 / 所定 8時間');
  await app.expectNoText('終了の記録忘れ');
  await app.screenshot('attendance-timeclock');
  // The button "休憩終了" is named "日勤の休憩を終了する", which does not hold its visible text; both texts are
  // fixed as they are, and the button is not part of this work.
  await expectAxeClean(app, 'the time clock with running time', { except: ['label-content-name-mismatch'] });

  await app.advanceClock(60_000);
  await expectRowText(app, '夜勤', '計測中 3時間6分');
  await expectRowText(app, '日勤', '休憩中 16分', '実働 20分');
  await app.advanceClock(59 * 60_000);
  await expectRowText(app, '夜勤', '計測中 4時間5分');
  await expectRowText(app, '日勤', '休憩中 1時間15分');
  await app.close();
});
