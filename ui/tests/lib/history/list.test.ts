import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { HistoryRecord } from '../../../src/lib/commands';
import { deleteSummaryDate, estimateRow, groupByDate, layoutList, listParts, memoLines, rowKeys, rowTime, rowsBetween } from '../../../src/lib/history/list';

let nextId = 1;
function rec(fields: Partial<HistoryRecord>): HistoryRecord {
  return {
    id: nextId++,
    action: 'in',
    date: '2025-12-05',
    memo: '',
    datetime: '2025-12-05T09:00:00+09:00',
    created_at: '',
    updated_at: '',
    ...fields,
  };
}

// West of UTC a date text read as UTC midnight falls on the previous local day.
describe('calendar dates do not depend on the machine zone', () => {
  beforeAll(() => {
    vi.stubEnv('TZ', 'Pacific/Honolulu');
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it('groups newest date first, keeping the received order inside a day', () => {
    const records = [
      rec({ id: 1, date: '2025-12-05' }),
      rec({ id: 2, date: '2025-12-07' }),
      rec({ id: 3, date: '2025-12-05' }),
      rec({ id: 4, date: '2025-11-30' }),
      rec({ id: 5, date: '2025-12-06' }),
    ];
    expect(groupByDate(records).map((g) => [g.date, g.heading, g.records.map((r) => r.id)])).toEqual([
      ['2025-12-07', '12/7 (日)', [2]],
      ['2025-12-06', '12/6 (土)', [5]],
      ['2025-12-05', '12/5 (金)', [1, 3]],
      ['2025-11-30', '11/30 (日)', [4]],
    ]);
  });

  it('shows a date it cannot read as it is', () => {
    expect(groupByDate([rec({ date: '2025-02-30' })])[0].heading).toBe('2025-02-30');
  });
});

describe('displayed times', () => {
  it.each([
    ['2025-12-05T09:07:00+09:00', 'Asia/Tokyo', '2025/12/5 09:07', '09:07'],
    ['2025-12-05T09:07:00+09:00', 'UTC', '2025/12/5 00:07', '00:07'],
    ['broken', 'UTC', 'broken', 'broken'],
  ])('%s in %s', (datetime, zone, summary, time) => {
    expect(deleteSummaryDate(datetime, zone)).toBe(summary);
    expect(rowTime(datetime, zone)).toBe(time);
  });
});

describe('row keys', () => {
  it('keep ids and tell repeated ones apart', () => {
    expect(rowKeys([{ id: 5 }, { id: 7 }, { id: 5 }, { id: 5 }, { id: 8 }])).toEqual([5, 7, '5#2', '5#3', 8]);
  });
});

describe('the long month laid out', () => {
  // Two days: three rows of 50 px, then two of 100 px; 30 px around each day's rows, 20 px between days.
  const layout = layoutList([[50, 50, 50], [100, 100]], 30, 20);

  it('puts each day after the one before', () => {
    expect(layout.groups).toEqual([
      { top: 0, rowTops: [0, 50, 100, 150] },
      { top: 200, rowTops: [0, 100, 200] },
    ]);
    expect(layout.height).toBe(430);
  });

  it.each<[string, number, number, [number, number][]]>([
    ['the top of the list', 0, 60, [[0, 1], [0, 0]]],
    ['a window across both days', 120, 300, [[1, 3], [0, 1]]],
    ['below the list', 500, 900, [[3, 3], [2, 2]]],
    ['above the list', -400, -10, [[0, 0], [0, 0]]],
  ])('finds the rows in %s', (_, from, to, rows) => {
    expect(rowsBetween(layout, from, to)).toEqual(rows);
  });

  it.each<[string, [number, number][], unknown[]]>([
    ['nothing wanted', [], [{ gap: 500 }]],
    ['a run in the middle', [[1, 3]], [{ gap: 100 }, { rows: [1, 3] }, { gap: 200 }]],
    ['runs that touch or overlap, in any order', [[3, 5], [1, 3], [2, 4]], [{ gap: 100 }, { rows: [1, 5] }]],
    ['runs apart, one out of range', [[4, 9], [0, 1]], [{ rows: [0, 1] }, { gap: 300 }, { rows: [4, 5] }]],
  ])('shows %s as runs of rows and gaps of their height', (_, wanted, parts) => {
    expect(listParts([0, 100, 200, 300, 400, 500], wanted)).toEqual(parts);
  });

  it('guesses a row taller by each line of its memo', () => {
    expect([undefined, '', 'a', 'a\nb\nc'].map((memo) => estimateRow({ memoLines: memoLines(memo) }))).toEqual([56, 56, 67, 105]);
  });
});
