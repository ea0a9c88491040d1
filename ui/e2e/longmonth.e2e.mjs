// A long month in the real window: the history screen builds only the rows near the window, yet a link
// to a far day lands on it with the focus on its first row, scrolling never shows a stretch without rows,
// Tab walks on past the rows built at first, and the forgotten clock-outs' "履歴で修正" reaches its day.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig();
const RECORDS = 800;

/** Records `count` actions and moves them over the 28 first days of last month (Tokyo time), from the page. */
function plantLastMonth(app, categoryId, count) {
  return app.driver.executeAsyncScript(function (categoryId, count, done) {
    const call = (cmd, args) =>
      window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({ cmd, args })).then((reply) => {
        const envelope = JSON.parse(reply);
        if ('error' in envelope || envelope.ok?.success === false) throw new Error(`${cmd}: ${reply}`);
        return envelope.ok;
      });
    const pad = (n) => String(n).padStart(2, '0');
    const now = new Date();
    const last = new Date(now.getFullYear(), now.getMonth() - 1, 1);
    const inBatches = async (items, fn) => {
      for (let i = 0; i < items.length; i += 50) await Promise.all(items.slice(i, i + 50).map((item, j) => fn(item, i + j)));
    };
    (async () => {
      const actions = ['in', 'break', 'back', 'out'];
      await inBatches(Array.from({ length: count }), (_, i) =>
        call('record', { action: actions[i % 4], categoryId, memo: i % 5 ? '' : `メモ ${i}${i % 15 ? '' : '\n二行目'}` }),
      );
      const { records } = await call('get_record_history', { year: now.getFullYear(), month: now.getMonth() + 1 });
      await inBatches(records, (r, i) =>
        call('update_record', {
          id: r.id, categoryId, action: r.action, memo: r.memo ?? '',
          datetime: `${last.getFullYear()}-${pad(last.getMonth() + 1)}-${pad((i % 28) + 1)}T${pad(6 + (i % 12))}:${pad(i % 60)}:00+09:00`,
        }),
      );
      done({ year: last.getFullYear(), month: last.getMonth() + 1 });
    })().catch((e) => done({ error: String(e) }));
  }, categoryId, count);
}

test('a long month: a link lands on a far day, scrolling always shows rows, Tab walks on; 履歴で修正 reaches its day', async (t) => {
  const app = await rig.newApp();
  await app.driver.manage().setTimeouts({ script: 120_000 });
  await signInByCommand(app);
  const created = await app.command('create_category', { name: '仕事', categoryType: 'duration', color: '#007aff', sortOrder: 0, unit: '' });
  const { year, month, error } = await plantLastMonth(app, created.category.id, RECORDS);
  assert.equal(error, undefined);
  const oldest = `${year}-${String(month).padStart(2, '0')}-01`;

  // The link the forgotten clock-outs give: the month opens on the day, its heading below the header and
  // the focus on its first row.
  await app.eval((path) => {
    history.pushState(null, '', path);
    dispatchEvent(new PopStateEvent('popstate'));
  }, `/history?year=${year}&month=${month}&day=${oldest}`);
  await app.waitFor(() => app.eval((day) => !!document.activeElement?.closest(`li.row`)?.closest(`[data-date="${day}"]`), oldest), {
    message: 'the focus on the first row of the oldest day',
  });
  const landed = await app.eval((day) => ({
    top: document.querySelector(`[data-date="${day}"]`).getBoundingClientRect().top,
    header: document.querySelector('header').getBoundingClientRect().bottom,
    posinset: document.activeElement.closest('li.row').getAttribute('aria-posinset'),
    rows: document.querySelectorAll('li.row').length,
    days: document.querySelectorAll('section[data-date]').length,
  }), oldest);
  assert.ok(landed.top >= landed.header && landed.top < 200, JSON.stringify(landed));
  assert.equal(landed.posinset, '1');
  assert.equal(landed.days, 28);
  assert.ok(landed.rows < 150, `${landed.rows} rows built of ${RECORDS}`);
  await app.screenshot('history-long-month-day');

  // Away to this month and back, timed as the page sees it (printed, not asserted): from the choice to the
  // long month's first rows painted, and to the rows it builds all there.
  const switched = [];
  for (const [y, m] of [[new Date().getFullYear(), new Date().getMonth() + 1], [year, month]]) {
    switched.push(await app.driver.executeAsyncScript(function (y, m, done) {
      const t = performance.now();
      for (const [label, value] of [['年', y], ['月', m]]) {
        const el = document.querySelector(`select[aria-label="${label}"]`);
        if (el.value === String(value)) continue;
        el.value = String(value);
        el.dispatchEvent(new Event('change', { bubbles: true }));
      }
      const prefix = `${y}-${String(m).padStart(2, '0')}-`;
      let first = null;
      let count = -1;
      let since = 0;
      let all = null;
      const frame = () =>
        requestAnimationFrame((now) => {
          const rows = document.querySelectorAll('li.row').length;
          const arrived = document.querySelector('[aria-busy="false"] [data-date]')?.getAttribute('data-date').startsWith(prefix);
          if (arrived && first === null) first = now - t;
          // All built: the count of rows holds for ten frames (a list built in batches adds one each frame);
          // they were all painted by the first of them.
          if (arrived && rows === count) since += 1;
          else [since, all] = [0, now - t];
          count = arrived ? rows : -1;
          if (since === 10) return done({ first, all, rows });
          if (now - t > 30_000) return done({ first, all: -1, rows });
          frame();
        });
      frame();
    }, y, m));
  }
  t.diagnostic(`the ${RECORDS}-record month: first rows ${Math.round(switched[1].first)} ms, all its rows built ${Math.round(switched[1].all)} ms (${switched[1].rows} rows)`);

  // From the top to the bottom and back in steps of 600 px, a frame each: the window's middle always shows
  // a row or a heading, never a stretch standing in for rows not built.
  const scrolled = await app.driver.executeAsyncScript(function (done) {
    const page = document.scrollingElement;
    const seen = { frames: 0, gaps: 0, most: 0 };
    let down = true;
    scrollTo(0, 0);
    const step = () =>
      requestAnimationFrame(() => {
        const middle = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
        if (seen.frames > 0 && middle?.closest('li.gap')) seen.gaps += 1;
        seen.most = Math.max(seen.most, document.querySelectorAll('li.row').length);
        seen.frames += 1;
        const end = page.scrollHeight - innerHeight;
        if (down && page.scrollTop >= end - 1) down = false;
        else if (!down && page.scrollTop <= 0) return done(seen);
        page.scrollTop = down ? Math.min(end, page.scrollTop + 600) : Math.max(0, page.scrollTop - 600);
        step();
      });
    step();
  });
  assert.equal(scrolled.gaps, 0, JSON.stringify(scrolled));
  assert.ok(scrolled.frames > 20, JSON.stringify(scrolled));
  assert.ok(scrolled.most < 150, JSON.stringify(scrolled));
  await app.screenshot('history-long-month');

  // Tab from the first row's first button, twice per row, past the rows built at first.
  await app.eval(() => document.querySelector('li.row button').focus());
  for (let i = 0; i < 2 * 60; i++) await app.driver.actions().sendKeys(Key.TAB).perform();
  // The button with the focus is in the window (where the browser brought it).
  const reached = await app.eval(() => {
    const row = document.activeElement.closest('li.row');
    const box = document.activeElement.getBoundingClientRect();
    return row ? { key: row.dataset.key, onScreen: box.top >= 0 && box.bottom <= innerHeight } : { at: document.activeElement.outerHTML.slice(0, 80) };
  });
  // The 61st row: days newest first, each day's records in the order the month came in.
  const { records } = await app.command('get_record_history', { year, month });
  const days = [...new Set(records.map((r) => r.date))].sort().reverse();
  const inOrder = days.flatMap((day) => records.filter((r) => r.date === day));
  assert.deepEqual(reached, { key: String(inOrder[60].id), onScreen: true });

  // The forgotten clock-outs' "履歴で修正" leads to the day left open the same way: a session begun two
  // days ago and never ended.
  const meeting = await app.command('create_category', { name: '会議', categoryType: 'duration', color: '#ff9500', sortOrder: 1, unit: '' });
  const begun = await app.command('record', { action: 'in', categoryId: meeting.category.id, memo: '' });
  assert.equal(begun.success, true, JSON.stringify(begun));
  const at = await app.eval(() => {
    const d = new Date(Date.now() - 2 * 86_400_000);
    const pad = (n) => String(n).padStart(2, '0');
    return { date: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`, year: d.getFullYear(), month: d.getMonth() + 1 };
  });
  const mine = (await app.command('get_record_history', { year: new Date().getFullYear(), month: new Date().getMonth() + 1 }))
    .records.find((r) => r.category_id === meeting.category.id);
  const moved = await app.command('update_record', { id: mine.id, categoryId: meeting.category.id, action: 'in', memo: '', datetime: `${at.date}T09:00:00+09:00` });
  assert.equal(moved.success, true, JSON.stringify(moved));
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
  const [m, d] = at.date.split('-').slice(1).map(Number);
  await app.click({ role: 'button', name: `会議の${m}月${d}日を履歴で修正する` });
  await app.waitForPath('/history');
  await app.waitFor(() => app.eval((day) => !!document.activeElement?.closest('li.row')?.closest(`[data-date="${day}"]`), at.date), {
    message: `the focus on the first row of ${at.date}`,
  });
  // This month is short, so its day may sit lower than the top: it is in the window, below the header.
  const jumped = await app.eval((day) => ({
    top: document.querySelector(`[data-date="${day}"]`).getBoundingClientRect().top,
    row: document.activeElement.closest('li.row').getBoundingClientRect().bottom,
    header: document.querySelector('header').getBoundingClientRect().bottom,
    window: innerHeight,
    posinset: document.activeElement.closest('li.row').getAttribute('aria-posinset'),
  }), at.date);
  assert.ok(jumped.top >= jumped.header && jumped.row <= jumped.window, JSON.stringify(jumped));
  assert.equal(jumped.posinset, '1');
  await app.close();
});
