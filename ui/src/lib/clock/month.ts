// The months of records the time clock works from, each read once. Its launch (today's states and running
// times, the month's activity), the look-back at forgotten clock-outs and whatever else needs the records
// of a month ask for it and share one read of it; the previous month is read only when one of them needs it
// (a session carried over from it, or the look-back's days reaching into it). A record just made is added to its month at once, so that all that is derived from
// the month follows before the read that confirms it. A failed read is not kept: the next ask reads again.

import type { Category, HistoryRecord, HistoryResponse } from '../commands';
import { recordedNow } from './timeclock';

export interface Month {
  year: number;
  /** 1–12 */
  month: number;
}

/** The month holding a local date. */
export function monthOf(date: Date): Month {
  return { year: date.getFullYear(), month: date.getMonth() + 1 };
}

/** What one read of a month came to: the answer, or what the call threw. */
export type MonthRead = { result: HistoryResponse } | { thrown: unknown };

export type ReadMonth = (month: Month) => Promise<HistoryResponse>;

const keyOf = ({ year, month }: Month) => `${year}-${month}`;

interface Held {
  read: Promise<MonthRead>;
  /** When the read was asked for, counted in changes: records added since are not in its answer. */
  asked: number;
}

export class MonthRecords {
  readonly #readMonth: ReadMonth;
  readonly #held = new Map<string, Held>();
  readonly #added = new Map<string, { record: HistoryRecord; at: number }[]>();
  readonly #listeners = new Set<(version: number) => void>();
  #changes = 0;
  #version = 0;

  constructor(readMonth: ReadMonth) {
    this.#readMonth = readMonth;
  }

  /** The month's records: the first ask reads them, later asks share that read until `reload`. */
  read(month: Month): Promise<MonthRead> {
    const key = keyOf(month);
    const held = this.#held.get(key) ?? this.#start(key, month);
    return held.read.then((outcome) => this.#withAdded(key, held, outcome));
  }

  /** Reads the month again, after a change: this and every later ask get the new read. */
  reload(month: Month): Promise<MonthRead> {
    this.#start(keyOf(month), month);
    return this.read(month);
  }

  /**
   * The records of the months, in their order, each month read once; `failed` is the read of the first
   * month that could not be read (an answer without records among them).
   */
  async records(months: readonly Month[]): Promise<{ records: HistoryRecord[] } | { failed: MonthRead }> {
    const reads = await Promise.all(months.map((m) => this.read(m)));
    const records: HistoryRecord[] = [];
    for (const read of reads) {
      if (!('result' in read) || !read.result.success || !read.result.records) return { failed: read };
      records.push(...read.result.records);
    }
    return { records };
  }

  /** Every month is read again at its next ask: the records changed somewhere else. */
  forget(): void {
    this.#held.clear();
    this.#changed();
  }

  /** A record just made: part of its month from now on, until a read asked for after this brings it. */
  add(record: HistoryRecord): void {
    const key = record.date.slice(0, 7).split('-').map(Number).join('-');
    this.#changes += 1;
    this.#added.set(key, [...(this.#added.get(key) ?? []), { record, at: this.#changes }]);
    this.#changed();
  }

  /**
   * A store (Svelte's contract) of how many times what the months hold may have changed: a read brought a
   * month, a record was added or the months were forgotten. Whoever derives something from the months reads them again when it moves.
   */
  subscribe(listener: (version: number) => void): () => void {
    this.#listeners.add(listener);
    listener(this.#version);
    return () => void this.#listeners.delete(listener);
  }

  #start(key: string, month: Month): Held {
    const held: Held = {
      asked: this.#changes,
      read: this.#readMonth(month).then(
        (result): MonthRead => ({ result }),
        (thrown): MonthRead => ({ thrown }),
      ),
    };
    this.#held.set(key, held);
    held.read.then((outcome) => {
      if (this.#held.get(key) !== held) return;
      // A failed read changes nothing held, so it moves no version: whoever derives from the months would
      // otherwise ask again at once, and while the service is out of reach never stop asking.
      if (!('result' in outcome) || !outcome.result.success) {
        this.#held.delete(key);
        return;
      }
      // The read has what was added before it was asked for.
      const later = (this.#added.get(key) ?? []).filter((a) => a.at > held.asked);
      if (later.length > 0) this.#added.set(key, later);
      else this.#added.delete(key);
      this.#changed();
    });
    return held;
  }

  #withAdded(key: string, held: Held, outcome: MonthRead): MonthRead {
    if (!('result' in outcome) || !outcome.result.success) return outcome;
    const added = (this.#added.get(key) ?? []).filter((a) => a.at > held.asked).map((a) => a.record);
    if (added.length === 0) return outcome;
    return { result: { ...outcome.result, records: [...(outcome.result.records ?? []), ...added] } };
  }

  #changed(): void {
    this.#version += 1;
    for (const listener of this.#listeners) listener(this.#version);
  }
}

/** A record just made through the time clock, as its month holds it until a read brings the real one. */
export function recordJustMade(category: Category, action: string, now: Date): HistoryRecord {
  const at = now.toISOString();
  return {
    ...recordedNow(category.id, action, now),
    id: -now.getTime(),
    memo: '',
    category_id: category.id,
    category_name: category.name,
    category_type: category.category_type,
    created_at: at,
    updated_at: at,
  };
}
