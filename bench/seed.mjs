// The data the figures run on, planted in the reference backend through tarnwick-bridge: five categories, a
// month of some 300 records up to today with every past day's sessions closed (so that the time clock has
// nothing forgotten to show), today's states of each kind, and, apart, a long month. Records are made now
// (the server stamps the time) and then moved to their date the way the edit dialog does.
import { inParallel } from './common.mjs';

const pad = (n) => String(n).padStart(2, '0');
// The window and the backend work in +09:00 (the rig's TZ); run.mjs runs in the same zone.
export const stamp = (d) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}+09:00`;

export const monthOf = (d) => ({ year: d.getFullYear(), month: d.getMonth() + 1 });

/** The month `back` months before this one. */
export function monthsBack(back) {
  const now = new Date();
  return monthOf(new Date(now.getFullYear(), now.getMonth() - back, 1));
}

/** The categories: two timed ones with records, one timed one never started today, two one-shot ones. */
export const CATEGORIES = [
  { key: 'work', name: '仕事', categoryType: 'duration', color: '#007aff', unit: '時間' },
  { key: 'study', name: '勉強', categoryType: 'duration', color: '#34c759', unit: '時間' },
  { key: 'exercise', name: '運動', categoryType: 'duration', color: '#ff9500', unit: '時間' },
  { key: 'water', name: '水', categoryType: 'one_shot', color: '#5ac8fa', unit: 'L' },
  { key: 'reading', name: '読書', categoryType: 'one_shot', color: '#af52de', unit: 'ページ' },
];

export async function plantCategories(bridge) {
  const ids = {};
  for (const [i, { key, ...c }] of CATEGORIES.entries()) {
    ids[key] = (await bridge.ok('create_category', { ...c, sortOrder: i })).category.id;
  }
  return ids;
}

/** Makes `records` ({ args of record, at: Date }) and moves each to its time. */
async function plant(bridge, records) {
  const now = new Date();
  const before = new Set((await bridge.ok('get_record_history', monthOf(now))).records.map((r) => r.id));
  await inParallel(
    records.map(({ args }) => () => bridge.ok('record', args)),
    16,
  );
  const fresh = (await bridge.ok('get_record_history', monthOf(now))).records.filter((r) => !before.has(r.id));
  if (fresh.length !== records.length) throw new Error(`${fresh.length} records made of ${records.length}`);
  // Each record made goes to one of the times wanted for its category and action.
  const wanted = new Map();
  for (const r of records) {
    const key = `${r.args.categoryId}/${r.args.action}`;
    if (!wanted.has(key)) wanted.set(key, []);
    wanted.get(key).push(r);
  }
  const moves = fresh.map((r) => {
    const w = wanted.get(`${r.category_id}/${r.action}`)?.pop();
    if (!w) throw new Error(`a planted record (${r.category_id} ${r.action}) has no place`);
    const args = { id: r.id, categoryId: r.category_id, action: r.action, datetime: stamp(w.at), memo: r.memo ?? '' };
    if (r.value != null) args.value = r.value;
    return () => bridge.ok('update_record', args);
  });
  await inParallel(moves, 16);
}

/**
 * This month: `count` records in groups of ten (a work session with a break, a study session, four logs)
 * spread over the days before today, or over today before now when today is the 1st; then today's states,
 * stamped now: work clocked in, study finished, exercise not started.
 */
export async function plantThisMonth(bridge, ids, count = 300) {
  const now = new Date();
  const group = [
    ['work', 'in'], ['water', 'log'], ['work', 'break'], ['reading', 'log'], ['work', 'back'],
    ['study', 'in'], ['work', 'out'], ['water', 'log'], ['study', 'out'], ['reading', 'log'],
  ];
  const groups = Math.ceil(count / group.length);
  const pastDays = now.getDate() - 1;
  // Each day's window: 06:00 to 22:00 on a past day; today from midnight to ten minutes ago.
  const windows =
    pastDays > 0
      ? Array.from({ length: pastDays }, (_, i) => {
          const day = new Date(now.getFullYear(), now.getMonth(), i + 1);
          return [new Date(day.getTime() + 6 * 3600e3), new Date(day.getTime() + 22 * 3600e3)];
        })
      : [[new Date(now.getFullYear(), now.getMonth(), now.getDate()), new Date(Math.max(now.getTime() - 600e3, new Date(now.toDateString()).getTime() + 60e3))]];
  const records = [];
  for (let g = 0; g < groups; g++) {
    const w = g % windows.length;
    const [from, to] = windows[w];
    const groupsThatDay = Math.ceil((groups - w) / windows.length);
    const nth = Math.floor(g / windows.length);
    const span = (to - from) / groupsThatDay;
    group.forEach(([key, action], k) => {
      if (records.length >= count) return;
      const at = new Date(from.getTime() + nth * span + ((k + 0.5) / group.length) * span);
      at.setMilliseconds(0);
      const args = { action, categoryId: ids[key], memo: records.length % 5 === 0 ? `メモ ${records.length}` : '' };
      if (action === 'log') args.value = (records.length % 7) + 1;
      records.push({ args, at });
    });
  }
  await plant(bridge, records);
  for (const [key, action] of [['work', 'in'], ['study', 'in'], ['study', 'out'], ['water', 'log']]) {
    await bridge.ok('record', { action, categoryId: ids[key], memo: '', ...(action === 'log' ? { value: 1 } : {}) });
  }
  const got = (await bridge.ok('get_record_history', monthOf(now))).records.length;
  return { ...monthOf(now), count: got };
}

/**
 * A long month, `count` records, `back` months back (two: far enough for the time clock's look-back never to
 * read it): a work category's sessions and water logs. `oneShotOnly`: the same days, times and memos, every
 * record a log of the one-shot categories (a month the history screen charts nothing of).
 */
export async function plantLongMonth(bridge, ids, count, { back = 2, oneShotOnly = false } = {}) {
  const { year, month } = monthsBack(back);
  const days = new Date(year, month, 0).getDate();
  const actions = ['in', 'break', 'back', 'out'];
  const records = Array.from({ length: count }, (_, i) => {
    const memo = i % 5 === 0 ? `メモ ${i}` : '';
    const log = { action: 'log', categoryId: oneShotOnly && i % 3 !== 2 ? ids.reading : ids.water, memo, value: (i % 7) + 1 };
    const args = i % 3 === 2 || oneShotOnly ? log : { action: actions[i % 4], categoryId: ids.work, memo };
    const day = (i % days) + 1;
    const minutes = 6 * 60 + ((Math.floor(i / days) * 5) % (16 * 60));
    return { args, at: new Date(year, month - 1, day, Math.floor(minutes / 60), minutes % 60, i % 60) };
  });
  await plant(bridge, records);
  const got = (await bridge.ok('get_record_history', { year, month })).records.length;
  if (got !== count) throw new Error(`the long month holds ${got} records, not ${count}`);
  return { year, month };
}
