import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { DEFAULT_PREFERENCES } from '../../../src/lib/preferences';
import { clockState, stateKey } from '../../../src/lib/desktop/publish';
import { desktopMonths } from '../../../src/lib/desktop/calls';
import { category, reading } from '../../support/categories';

const MINUTE = 60_000;
// Local times, so the cases mean the same in every time zone.
const at = (day: number, h: number, m = 0) => new Date(2026, 5, day, h, m);
const pad = (n: number) => String(n).padStart(2, '0');
const record = (categoryId: number, day: number, h: number, m: number, action: string, name = '仕事'): HistoryRecord => {
  const d = at(day, h, m);
  const offset = -d.getTimezoneOffset();
  const sign = offset < 0 ? '-' : '+';
  const date = `2026-06-${pad(day)}`;
  return {
    id: day * 10000 + h * 100 + m,
    action,
    date,
    memo: '',
    category_id: categoryId,
    category_type: 'duration',
    category_name: name,
    datetime: `${date}T${pad(h)}:${pad(m)}:00${sign}${pad(Math.floor(Math.abs(offset) / 60))}:${pad(Math.abs(offset) % 60)}`,
    created_at: '',
    updated_at: '',
  };
};
const work = category(1, '仕事', 'duration');
const study = category(2, '勉強', 'duration');

describe('the state the desktop is given', () => {
  it("is the time clock's: each category's state, buttons, running session and today's total", () => {
    const records = [
      record(1, 12, 9, 0, 'in'),
      record(1, 12, 12, 0, 'break'),
      record(1, 12, 12, 30, 'back'),
      record(2, 12, 8, 0, 'in', '勉強'),
      record(2, 12, 9, 0, 'out', '勉強'),
    ];
    const state = clockState({ userId: 'u-1', categories: [work, study, reading], records, prefs: DEFAULT_PREFERENCES, now: at(12, 13, 0) });
    expect(state.signed_in).toBe(true);
    expect(state.user_id).toBe('u-1');
    expect(state.work_day).toBe('2026-06-12');
    expect(state.categories.map((c) => [c.name, c.state, c.actions])).toEqual([
      ['仕事', 'Working', ['break', 'out']],
      ['勉強', 'Finished', ['in']],
      ['読書', 'NotStarted', ['log']],
    ]);
    const [working, finished, oneShot] = state.categories;
    expect(working.session_started_at).toBe(at(12, 9).getTime());
    expect(working.break_started_at).toBeNull();
    expect(working.worked_ms).toBe(210 * MINUTE);
    expect(working.today_ms).toBe(210 * MINUTE);
    expect(working.carried).toBe(false);
    expect([finished.session_started_at, finished.worked_ms, finished.today_ms]).toEqual([null, 0, 60 * MINUTE]);
    expect([oneShot.category_type, oneShot.worked_ms, oneShot.today_ms]).toEqual(['one_shot', 0, 0]);
  });

  it('on a break says since when; a night shift is carried; a session left open is a forgotten clock-out', () => {
    const records = [
      record(1, 11, 22, 0, 'in'),
      record(1, 12, 2, 0, 'break'),
      record(2, 8, 9, 0, 'in', '勉強'),
    ];
    const state = clockState({ userId: null, categories: [work, study], records, prefs: DEFAULT_PREFERENCES, now: at(12, 2, 30) });
    const night = state.categories[0];
    expect([night.state, night.actions]).toEqual(['OnBreak', ['back']]);
    expect(night.break_started_at).toBe(at(12, 2).getTime());
    expect(night.worked_ms).toBe(240 * MINUTE);
    expect(night.carried).toBe(true);
    expect(state.forgotten).toEqual([
      { category_id: 2, category_name: '勉強', date: '2026-06-08', datetime: records[2].datetime, state: 'Working', text: '6月8日 09:00から計測中のままです。終了が記録されていません。' },
    ]);
  });

  it('needs publishing again only when more than its running times changed', () => {
    const input = { userId: 'u-1', categories: [work], records: [record(1, 12, 9, 0, 'in')], prefs: DEFAULT_PREFERENCES };
    const a = clockState({ ...input, now: at(12, 10) });
    const b = clockState({ ...input, now: at(12, 11) });
    expect(b.categories[0].worked_ms).not.toBe(a.categories[0].worked_ms);
    expect(stateKey(b)).toBe(stateKey(a));
    const ended = clockState({ ...input, records: [...input.records, record(1, 12, 10, 30, 'out')], now: at(12, 11) });
    expect(stateKey(ended)).not.toBe(stateKey(a));
    // The next work day, nothing changed but the day.
    expect(stateKey(clockState({ ...input, records: [], now: at(13, 9) }))).not.toBe(stateKey(clockState({ ...input, records: [], now: at(12, 23) })));
  });

  it("reads the months the time clock and the forgotten clock-outs look at, each once", () => {
    expect(desktopMonths(at(20, 12), DEFAULT_PREFERENCES)).toEqual([{ year: 2026, month: 6 }]);
    expect(desktopMonths(new Date(2026, 6, 3, 12), DEFAULT_PREFERENCES)).toEqual([
      { year: 2026, month: 6 },
      { year: 2026, month: 7 },
    ]);
  });
});
