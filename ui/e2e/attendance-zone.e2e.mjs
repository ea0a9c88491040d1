// The time clock in a zone whose clocks change (Europe/Berlin), on an injected clock just after the night
// the clocks go forward and the night they go back: the streak, the week and the heat map count calendar
// days, however long they were.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig({ tz: 'Europe/Berlin' });

async function recordAt(app, categoryId, datetime) {
  assert.equal((await app.command('record', { action: 'log', categoryId, memo: '', value: 1 })).success, true);
  const [year, month] = await app.eval(() => [new Date().getFullYear(), new Date().getMonth() + 1]);
  const records = (await app.command('get_record_history', { year, month })).records;
  const latest = records.filter((r) => r.category_id === categoryId).sort((a, b) => b.id - a.id)[0];
  const answer = await app.command('update_record', { id: latest.id, categoryId, action: 'log', datetime, memo: '', value: 1 });
  assert.equal(answer.success, true, JSON.stringify(answer));
}

async function reopenHome(app) {
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
}

const overview = (app) =>
  app.eval(() => ({
    streak: document.querySelector('[data-testid=streak]')?.textContent,
    title: document.querySelector('.month-title')?.textContent,
    counted: [...document.querySelectorAll('[role=gridcell]')].filter((c) => c.dataset.count !== '0').map((c) => c.dataset.date.slice(8)),
    today: document.querySelector('[role=gridcell].today')?.dataset.date,
    week: [...document.querySelectorAll('.week .day')].map((d) => `${d.title.slice(8)}${d.classList.contains('active') ? '*' : ''}`),
  }));

test('the streak, the week and the heat map around both clock changes in Europe/Berlin', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  await app.waitForPath('/');
  assert.equal(await app.eval(() => new Date(2026, 2, 29, 12).getTimezoneOffset()), -120, 'the window runs in Berlin');
  const { category } = await app.command('create_category', { name: '散歩', categoryType: 'one_shot', color: '#34c759', sortOrder: 0, unit: '歩' });

  // Noon on the Saturday and on the 23-hour Sunday, and just after midnight on the Monday; the service writes
  // them in +09:00, on the same dates.
  for (const at of ['2026-03-28T12:00:00+01:00', '2026-03-29T12:00:00+02:00', '2026-03-30T00:10:00+02:00']) await recordAt(app, category.id, at);
  for (const at of ['2026-10-24T12:00:00+02:00', '2026-10-25T12:00:00+01:00', '2026-10-26T00:10:00+01:00']) await recordAt(app, category.id, at);

  // Half an hour into the Monday, 24 hours back is still Saturday in March: the streak must not skip Sunday.
  await app.installClock('2026-03-30T00:30:00+02:00');
  await reopenHome(app);
  await app.waitFor(async () => (await overview(app)).title === '2026年3月', { message: 'the March overview' });
  assert.deepEqual(await overview(app), {
    streak: '3',
    title: '2026年3月',
    counted: ['28', '29', '30'],
    today: '2026-03-30',
    week: ['30*', '31', '01', '02', '03', '04', '05'],
  });
  await app.screenshot('attendance-zone-march');

  await app.installClock('2026-10-26T00:30:00+01:00');
  await reopenHome(app);
  await app.waitFor(async () => (await overview(app)).title === '2026年10月', { message: 'the October overview' });
  assert.deepEqual(await overview(app), {
    streak: '3',
    title: '2026年10月',
    counted: ['24', '25', '26'],
    today: '2026-10-26',
    week: ['26*', '27', '28', '29', '30', '31', '01'],
  });
  await app.close();
});
