import { describe, expect, it } from 'vitest';
import type { HistoryRecord, HistoryResponse } from '../../../src/lib/commands';
import { MonthRecords, monthOf, recordJustMade, type Month, type MonthRead } from '../../../src/lib/clock/month';
import { category } from '../../support/categories';

const record = (id: number, date: string): HistoryRecord => ({
  id, action: 'in', date, memo: '', category_id: 1, datetime: `${date}T09:00:00+09:00`, created_at: '', updated_at: '',
});
const ids = (read: MonthRead) => ('result' in read ? read.result.records?.map((r) => r.id) : read);

/** A program whose answers the test hands out, one call at a time. */
function program() {
  const calls: { month: Month; answer: (r: HistoryResponse) => void; fail: (e: unknown) => void }[] = [];
  const months = new MonthRecords(
    (month) => new Promise<HistoryResponse>((answer, fail) => calls.push({ month, answer, fail })),
  );
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { months, calls, settle };
}

describe("a screen's months of records", () => {
  it('reads a month once for everyone who asks, and again only when told to', async () => {
    const { months, calls, settle } = program();
    const early = months.read({ year: 2026, month: 12 });
    const meanwhile = months.read({ year: 2026, month: 12 });
    expect(calls).toHaveLength(1);
    calls[0].answer({ success: true, records: [record(1, '2026-12-01')] });
    expect(ids(await early)).toEqual([1]);
    expect(ids(await meanwhile)).toEqual([1]);
    expect(ids(await months.read({ year: 2026, month: 12 }))).toEqual([1]);
    expect(calls).toHaveLength(1);

    const again = months.reload({ year: 2026, month: 12 });
    expect(calls).toHaveLength(2);
    calls[1].answer({ success: true, records: [record(1, '2026-12-01'), record(2, '2026-12-02')] });
    expect(ids(await again)).toEqual([1, 2]);
    await settle();
    expect(ids(await months.read({ year: 2026, month: 12 }))).toEqual([1, 2]);
    expect(calls).toHaveLength(2);
  });

  it.each<[string, (call: ReturnType<typeof program>['calls'][number]) => void, unknown]>([
    ['an unsuccessful answer', (c) => c.answer({ success: false, error: 'HTTP 500' }), { result: { success: false, error: 'HTTP 500' } }],
    ['a failed call', (c) => c.fail('connect refused'), { thrown: 'connect refused' }],
  ])('keeps no %s and moves no version (those who follow it would ask again at once): the next ask reads again', async (_, end, outcome) => {
    const { months, calls, settle } = program();
    const versions: number[] = [];
    months.subscribe((v) => versions.push(v));
    const read = months.read({ year: 2026, month: 12 });
    end(calls[0]);
    expect(await read).toEqual(outcome);
    await settle();
    expect(versions).toEqual([0]);
    months.read({ year: 2026, month: 12 });
    expect(calls).toHaveLength(2);
  });

  it('holds a record just made until a read asked for after it brings the real one', async () => {
    const { months, calls, settle } = program();
    const versions: number[] = [];
    months.subscribe((v) => versions.push(v));
    const before = months.read({ year: 2026, month: 12 });
    months.add(record(-1, '2026-12-03'));
    calls[0].answer({ success: true, records: [record(1, '2026-12-01')] });
    // Asked for before the record was made: its answer lacks it, so the month keeps it.
    expect(ids(await before)).toEqual([1, -1]);
    await settle();
    expect(ids(await months.read({ year: 2026, month: 12 }))).toEqual([1, -1]);
    const confirmed = months.reload({ year: 2026, month: 12 });
    calls[1].answer({ success: true, records: [record(1, '2026-12-01'), record(7, '2026-12-03')] });
    expect(ids(await confirmed)).toEqual([1, 7]);
    await settle();
    expect(ids(await months.read({ year: 2026, month: 12 }))).toEqual([1, 7]);
    expect(versions).toEqual([0, 1, 2, 3]); // at the start, the record, and each read's end
  });

  it.each<[string, HistoryResponse, number[] | 'failed']>([
    ['both months read', { success: true, records: [record(12, '2026-12-01')] }, [11, 12]],
    ['one answered without records', { success: true }, 'failed'],
    ['one refused', { success: false, error: 'HTTP 500' }, 'failed'],
  ])('gives the records of several months in their order, sharing their reads (%s)', async (_, december, expected) => {
    const { months, calls } = program();
    const [nov, dec] = [{ year: 2026, month: 11 }, { year: 2026, month: 12 }];
    const got = months.records([nov, dec]);
    const alongside = months.read(dec);
    expect(calls.map((c) => c.month)).toEqual([nov, dec]);
    calls[1].answer(december);
    calls[0].answer({ success: true, records: [record(11, '2026-11-30')] });
    const answer = await got;
    expect('records' in answer ? answer.records.map((r) => r.id) : 'failed').toEqual(expected);
    if (!('records' in answer)) expect(answer.failed).toEqual({ result: december });
    await alongside;
    expect(calls).toHaveLength(2);
  });

  it('reads every month again after being told the records changed elsewhere', async () => {
    const { months, calls, settle } = program();
    const versions: number[] = [];
    months.subscribe((v) => versions.push(v));
    const first = months.read({ year: 2026, month: 12 });
    calls[0].answer({ success: true, records: [record(1, '2026-12-01')] });
    await first;
    await settle();
    months.forget();
    const again = months.read({ year: 2026, month: 12 });
    expect(calls).toHaveLength(2);
    calls[1].answer({ success: true, records: [record(2, '2026-12-02')] });
    expect(ids(await again)).toEqual([2]);
    expect(versions).toEqual([0, 1, 2, 3]); // at the start, the first read's end, forgetting, the second read's end
  });

  it('makes a record just made as its month holds it: on the local day, in its category', () => {
    const made = recordJustMade(category(3, '読書', 'one_shot'), 'log', new Date(2027, 0, 1, 0, 5));
    expect(made).toMatchObject({ action: 'log', date: '2027-01-01', category_id: 3, category_name: '読書', category_type: 'one_shot' });
    expect(monthOf(new Date(2027, 0, 1, 0, 5))).toEqual({ year: 2027, month: 1 });
  });
});
