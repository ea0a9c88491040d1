import { describe, expect, it } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { addDays, boundaryMinutes, recordWorkDay, wallClock, weekStartOf } from '../../../src/lib/attendance/days';
import { nightMs, runDayMachine } from '../../../src/lib/attendance/machine';
import { monthlyReport } from '../../../src/lib/history/report';
import { DEFAULT_PREFERENCES, type Preferences } from '../../../src/lib/preferences';

// "09:00" or "09:00:30" on 2025-12-05 in +09:00.
const at = (action: string, time: string) => ({
  action,
  datetime: `2025-12-05T${time.length === 5 ? `${time}:00` : time}+09:00`,
});

describe('runDayMachine', () => {
  it.each([
    ['a full day with a break', [at('in', '09:00'), at('break', '12:00'), at('back', '13:00'), at('out', '18:00')], 480, 1, false],
    ['a second "in" restarts the session', [at('in', '09:00'), at('in', '10:00'), at('out', '11:00')], 60, 1, true],
    ['"out" closes an open break', [at('in', '09:00'), at('break', '10:00'), at('out', '11:00')], 60, 1, false],
    ['"in" alone', [at('in', '09:00')], 0, 0, true],
    ['ends on a break', [at('in', '09:00'), at('out', '10:00'), at('in', '11:00'), at('break', '12:00')], 60, 1, true],
    ['"back" without "break" is ignored', [at('in', '09:00'), at('back', '10:00'), at('out', '11:00')], 120, 1, false],
    ['"break" while idle is ignored', [at('break', '08:00'), at('in', '09:00'), at('out', '10:00')], 60, 1, false],
    ['"log" and unknown actions are ignored', [at('in', '09:00'), at('log', '09:30'), at('OUT', '10:00'), at('out', '11:00')], 120, 1, false],
    ['unsorted input', [at('out', '18:00'), at('back', '13:00'), at('in', '09:00'), at('break', '12:00')], 480, 1, false],
    ['two sessions', [at('in', '09:00'), at('out', '12:00'), at('in', '13:00'), at('out', '17:00')], 420, 2, false],
    ['rounds the day, not each session', [at('in', '09:00:00'), at('out', '09:00:30'), at('in', '10:00:00'), at('out', '10:00:30')], 1, 2, false],
    [
      'orders by instant, not by text',
      [{ action: 'out', datetime: '2025-12-05T01:00:00Z' }, { action: 'in', datetime: '2025-12-05T09:00:00+09:00' }],
      60,
      1,
      false,
    ],
    ['skips an unreadable time', [at('in', '09:00'), { action: 'out', datetime: 'garbage' }, at('out', '11:00')], 120, 1, false],
  ])('%s', (_name, records, minutes, sessions, incomplete) => {
    expect(runDayMachine(records)).toEqual({ minutes, sessions, incomplete });
  });
});

// One duration category's records of December 2025, each "DD HH:MM action" in +09:00 unless it names its
// own date-time.
let nextId = 1;
function month(...lines: string[]): HistoryRecord[] {
  return lines.map((line) => {
    const [day, time, action] = line.split(' ');
    const datetime = day.includes('T') ? day : `2025-12-${day}T${time}:00+09:00`;
    return {
      id: nextId++,
      action: day.includes('T') ? time : action,
      date: datetime.slice(0, 10),
      datetime,
      memo: '',
      created_at: '',
      updated_at: '',
      category_id: 1,
      category_type: 'duration',
      category_name: '仕事',
    };
  });
}
const prefs = (p: Partial<Preferences> = {}): Preferences => ({ ...DEFAULT_PREFERENCES, ...p });
/** Each reported day as "date minutes sessions incomplete?". */
const days = (records: HistoryRecord[], p?: Partial<Preferences>) =>
  monthlyReport(records, prefs(p))[0].days.map((d) => `${d.date.slice(8)} ${d.minutes} ${d.sessions}${d.incomplete ? ' incomplete' : ''}`);

describe('sessions across the end of the work day', () => {
  it.each<[string, string[], Partial<Preferences>, string[]]>([
    ['a night shift counts whole for the day it began', ['05 22:00 in', '06 06:00 out'], {}, ['05 480 1', '06 0 0']],
    ['a break across midnight', ['05 20:00 in', '05 23:30 break', '06 00:30 back', '06 02:00 out'], {}, ['05 300 1', '06 0 0']],
    ['an "out" long after the limit closes nothing', ['05 09:00 in', '06 08:00 out'], {}, ['05 0 0 incomplete', '06 0 0']],
    ['the limit is the preference', ['05 09:00 in', '06 08:00 out'], { forgotten_clock_out_hours: 24 }, ['05 1380 1', '06 0 0']],
    ['a forgotten session, then a new day', ['05 09:00 in', '06 09:00 in', '06 17:00 out'], {}, ['05 0 0 incomplete', '06 480 1']],
    ['a night shift restarted the next morning', ['05 22:00 in', '06 07:00 in', '06 12:00 out'], {}, ['05 0 0 incomplete', '06 300 1']],
    ['still open at the end', ['05 22:00 in', '06 02:00 break'], {}, ['05 0 0 incomplete', '06 0 0']],
    // With a 05:00 boundary the small hours belong to the evening before, whatever the calendar says.
    ['before a 05:00 boundary: the same work day', ['05 23:00 in', '06 04:00 out'], { day_boundary: '05:00' }, ['05 300 1']],
    ['across a 05:00 boundary', ['05 23:00 in', '06 07:00 out'], { day_boundary: '05:00' }, ['05 480 1', '06 0 0']],
    ['early hours before a 05:00 boundary', ['06 01:00 in', '06 04:00 out', '06 09:00 in', '06 12:00 out'], { day_boundary: '05:00' }, ['05 180 1', '06 180 1']],
    ['a long day inside one work day is never cut', ['05 05:30 in', '06 04:30 out'], { day_boundary: '05:00' }, ['05 1380 1']],
  ])('%s', (_, lines, p, expected) => {
    expect(days(month(...lines), p)).toEqual(expected);
  });

  it("takes the day from the record's own offset, not the machine's", () => {
    // 13:00Z–21:00Z is 22:00–06:00 in Tokyo: the same eight hours, on the 5th either way.
    expect(days(month('2025-12-05T13:00:00Z in', '2025-12-05T21:00:00Z out'))).toEqual(['05 480 1']);
    expect(days(month('2025-12-05T22:00:00+09:00 in', '2025-12-06T06:00:00+09:00 out'))).toEqual(['05 480 1', '06 0 0']);
  });

  it("keeps the Part's days exactly with the default preferences", () => {
    expect(days(month('01 09:00 in', '01 12:00 break', '01 13:00 back', '01 18:00 out'))).toEqual(['01 480 1']);
    expect(days(month('02 09:00 in', '02 10:00 in', '02 11:00 out'))).toEqual(['02 60 1 incomplete']);
    expect(days(month('03 09:00 in', '03 10:00 break', '03 11:00 out'))).toEqual(['03 60 1']);
    expect(days(month('04 09:00 in'))).toEqual(['04 0 0 incomplete']);
    expect(days(month('05 09:00 in', '05 10:00 back', '05 11:00 out'))).toEqual(['05 120 1']);
  });
});

describe('work days', () => {
  it.each<[string, string, string | null]>([
    ['2025-12-05T09:00:00+09:00', '00:00', '2025-12-05'],
    ['2025-12-05T04:59:59+09:00', '05:00', '2025-12-04'],
    ['2025-12-05T05:00:00+09:00', '05:00', '2025-12-05'],
    ['2025-12-01T01:00:00+09:00', '05:00', '2025-11-30'],
    ['2025-03-01T02:00:00Z', '05:00', '2025-02-28'],
    ['garbage', '05:00', '2025-12-09'],
  ])('%s with the boundary %s is %s', (datetime, boundary, day) => {
    expect(recordWorkDay({ datetime, date: '2025-12-09' }, boundaryMinutes(boundary))).toBe(day);
  });

  it('reads the wall clock as written, offset and all', () => {
    expect(wallClock('2025-12-05T9:05:30-05:00')).toEqual({ date: '2025-12-05', minutes: 545.5, offset: -300 });
    expect(wallClock('2025-12-05T09:05:00Z')?.offset).toBe(0);
    expect(wallClock('2025-12-05T09:05:00')?.offset).toBeNull();
    expect(wallClock('2025-12-05T25:00:00Z')).toBeNull();
  });

  it.each([
    ['', 0],
    ['05:00', 300],
    ['4:30', 270],
    ['24:00', 0],
    ['noon', 0],
  ])('the boundary %j is %i minutes', (text, minutes) => {
    expect(boundaryMinutes(text)).toBe(minutes);
  });

  it('counts days on the calendar and weeks from their first day', () => {
    expect(addDays('2024-02-28', 1)).toBe('2024-02-29');
    expect(addDays('2025-01-01', -1)).toBe('2024-12-31');
    expect(addDays('2026-03-29', 1)).toBe('2026-03-30');
    expect(weekStartOf('2025-12-07', 1)).toBe('2025-12-01'); // a Sunday ends the Monday week
    expect(weekStartOf('2025-12-07', 7)).toBe('2025-12-07'); // and starts the Sunday one
    expect(weekStartOf('2025-12-06', 7)).toBe('2025-11-30');
  });
});

describe('late night', () => {
  const at = (text: string) => Date.parse(text);
  it.each([
    ['21:00–23:30', '2025-12-05T21:00:00+09:00', '2025-12-05T23:30:00+09:00', 90],
    ['a whole night', '2025-12-05T20:00:00+09:00', '2025-12-06T08:00:00+09:00', 420],
    ['after 05:00 only', '2025-12-06T05:00:00+09:00', '2025-12-06T09:00:00+09:00', 0],
    ['two nights', '2025-12-05T04:00:00+09:00', '2025-12-05T23:00:00+09:00', 120],
  ])('%s', (_, from, to, minutes) => {
    expect(nightMs([{ start: at(from), end: at(to) }], 540) / 60000).toBe(minutes);
  });
});
