// The day machine: one duration category's records, replayed in time order into sessions ("in" to "out",
// less the breaks between "break" and "back"), each counted whole for the work day it started in. Both
// screens use it: the history screen for the month's minutes, the time clock for the states, the running
// time and today's totals, and the forgotten clock-outs.
//
// Within its own work day a session behaves as it always has: a second "in" restarts it (the day is then
// incomplete), "out" closes an open break, a "back" without a "break" is ignored, and a session still open
// after the last record leaves its day incomplete. A session may run on past the end of its work day (a
// night shift: 22:00 → 06:00 is 480 minutes of the evening's day) for as long as the forgotten clock-out
// limit allows; a record that comes later than that finds it abandoned: its day is incomplete, it counts
// nothing, and the record is taken as if the category were idle.

import { recordWorkDay, wallClock } from './days';

export interface MachineRecord {
  action: string;
  datetime: string;
  date?: string | null;
}

export interface MachineOptions {
  /** The work-day boundary, minutes after midnight. */
  boundary?: number;
  /** How long after its "in" a session may still be closed once its work day has ended. */
  carryLimitHours?: number;
  /** The work day of a record; by default from its own wall clock and the boundary. */
  dayOf?: (record: MachineRecord) => string | null;
  /** The moment the replay ends at: a session still open then is running, or abandoned past the limit. */
  now?: { at: number; day: string };
}

export interface Interval {
  start: number;
  end: number;
}

export type SessionOutcome =
  /** Ended by "out". */
  | 'closed'
  /** Ended by another "in" before any "out". */
  | 'restarted'
  /** Still running at the end of the records (or at `now`). */
  | 'open'
  /** Its work day ended and the limit passed with nothing closing it. */
  | 'abandoned'
  /** Its work day ended and an "out" came, but only after the limit. */
  | 'closed_late';

export interface Session {
  /** The work day it counts for: that of its "in". */
  day: string;
  start: number;
  /** The "in" record's date-time text. */
  startText: string;
  /**
   * The offset all of its records were written in, minutes; null when they name none or differ (written on
   * a clock that changed for daylight saving): its late night is then read on the machine's clock.
   */
  offset: number | null;
  state: 'working' | 'on_break';
  /** Worked stretches that have ended (the one under way is `segmentStart` to now). */
  worked: Interval[];
  breaks: Interval[];
  segmentStart: number | null;
  breakStart: number | null;
  /** The last record the session took. */
  last: MachineRecord & { at: number };
  outcome: SessionOutcome;
  /** When the outcome was decided: the closing or ending record's time, or `now`. */
  endedAt: number | null;
}

export interface DayTally {
  date: string;
  /** Worked time of the sessions closed for this day, in milliseconds (fractional minutes once divided). */
  workedMs: number;
  breakMs: number;
  /** Worked time between 22:00 and 05:00 on the session's own clock. */
  nightMs: number;
  sessions: number;
  incomplete: boolean;
}

export interface Replay {
  /** One tally per work day that has a record or a session, in the order they were met. */
  days: Map<string, DayTally>;
  sessions: Session[];
  /** The session running at the end, if any. */
  open: Session | null;
}

export const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const DEFAULT_CARRY_HOURS = 16;

const sum = (intervals: readonly Interval[]) => intervals.reduce((t, i) => t + Math.max(0, i.end - i.start), 0);

/**
 * Time of `intervals` inside 22:00–05:00: on a clock `offset` minutes from UTC, or on the machine's own
 * clock when `offset` is null (the nights then follow its daylight-saving changes).
 */
export function nightMs(intervals: readonly Interval[], offset: number | null): number {
  let total = 0;
  for (const { start, end } of intervals) {
    if (!(end > start)) continue;
    if (offset !== null) {
      const a = start + offset * MINUTE;
      const b = end + offset * MINUTE;
      for (let d = Math.floor(a / DAY) - 1; d * DAY + 22 * HOUR < b; d++) {
        const from = Math.max(a, d * DAY + 22 * HOUR);
        const to = Math.min(b, d * DAY + 29 * HOUR);
        if (to > from) total += to - from;
      }
    } else {
      const first = new Date(start);
      for (let d = -1; ; d++) {
        const night = new Date(first.getFullYear(), first.getMonth(), first.getDate() + d, 22).getTime();
        if (night >= end) break;
        const morning = new Date(first.getFullYear(), first.getMonth(), first.getDate() + d + 1, 5).getTime();
        const from = Math.max(start, night);
        const to = Math.min(end, morning);
        if (to > from) total += to - from;
      }
    }
  }
  return total;
}

/** Worked time of a session so far: its ended stretches, plus the one under way up to `at`. */
export function workedSoFar(session: Session, at: number): number {
  return sum(session.worked) + (session.segmentStart !== null ? Math.max(0, at - session.segmentStart) : 0);
}

/** The break under way, up to `at`; 0 while working. */
export function breakSoFar(session: Session, at: number): number {
  return session.breakStart !== null ? Math.max(0, at - session.breakStart) : 0;
}

export function replay(records: readonly MachineRecord[], options: MachineOptions = {}): Replay {
  const boundary = options.boundary ?? 0;
  const limit = (options.carryLimitHours ?? DEFAULT_CARRY_HOURS) * HOUR;
  const dayOf = options.dayOf ?? ((r: MachineRecord) => recordWorkDay(r, boundary));

  const timed = records
    .map((record, index) => ({ record, index, at: Date.parse(record.datetime), day: dayOf(record) }))
    .filter((r): r is typeof r & { day: string } => Number.isFinite(r.at) && r.day !== null)
    .sort((a, b) => a.at - b.at || a.index - b.index);

  const days = new Map<string, DayTally>();
  const tally = (date: string) => {
    let t = days.get(date);
    if (!t) {
      t = { date, workedMs: 0, breakMs: 0, nightMs: 0, sessions: 0, incomplete: false };
      days.set(date, t);
    }
    return t;
  };
  const sessions: Session[] = [];
  let open: Session | null = null;

  const end = (session: Session, outcome: SessionOutcome, at: number) => {
    session.outcome = outcome;
    session.endedAt = at;
    if (outcome !== 'closed') tally(session.day).incomplete = true;
    open = null;
  };
  // A session whose work day is over may still take a record until the limit has passed since its "in".
  const expired = (session: Session, at: number, day: string) => day > session.day && at - session.start > limit;

  // A record taken by a session whose offset differs leaves it without one.
  const take = (session: Session, record: MachineRecord, at: number) => {
    session.last = { ...record, at };
    if (session.offset !== null && wallClock(record.datetime)?.offset !== session.offset) session.offset = null;
  };

  for (const { record, at, day } of timed) {
    tally(day);
    const s: Session | null = open;
    if (s && expired(s, at, day)) end(s, record.action === 'out' ? 'closed_late' : 'abandoned', at);
    const current: Session | null = open;
    switch (record.action) {
      case 'in': {
        if (current) end(current, 'restarted', at);
        const wall = wallClock(record.datetime);
        const session: Session = {
          day,
          start: at,
          startText: record.datetime,
          offset: wall?.offset ?? null,
          state: 'working',
          worked: [],
          breaks: [],
          segmentStart: at,
          breakStart: null,
          last: { ...record, at },
          outcome: 'open',
          endedAt: null,
        };
        sessions.push(session);
        open = session;
        break;
      }
      case 'break':
        if (current && current.state === 'working') {
          current.worked.push({ start: current.segmentStart ?? at, end: at });
          current.segmentStart = null;
          current.state = 'on_break';
          current.breakStart = at;
          take(current, record, at);
        }
        break;
      case 'back':
        if (current && current.state === 'on_break' && current.breakStart !== null) {
          current.breaks.push({ start: current.breakStart, end: at });
          current.breakStart = null;
          current.state = 'working';
          current.segmentStart = at;
          take(current, record, at);
        }
        break;
      case 'out':
        if (current) {
          if (current.state === 'on_break' && current.breakStart !== null) current.breaks.push({ start: current.breakStart, end: at });
          if (current.state === 'working') current.worked.push({ start: current.segmentStart ?? at, end: at });
          current.segmentStart = null;
          current.breakStart = null;
          take(current, record, at);
          const t = tally(current.day);
          t.workedMs += sum(current.worked);
          t.breakMs += sum(current.breaks);
          t.nightMs += nightMs(current.worked, current.offset);
          t.sessions += 1;
          end(current, 'closed', at);
        }
        break;
      default:
        break;
    }
  }

  const left: Session | null = open;
  if (left) {
    const now = options.now;
    if (now && expired(left, now.at, now.day)) end(left, 'abandoned', now.at);
    else tally(left.day).incomplete = true;
  }
  return { days, sessions, open };
}

export interface DayTotals {
  /** Worked minutes, rounded to whole minutes. */
  minutes: number;
  /** Sessions closed by "out". */
  sessions: number;
  /** A session was restarted without "out", or the day ended while working or on a break. */
  incomplete: boolean;
}

/**
 * Replays one category's records of one day in time order, as one day whatever their dates. Records whose
 * date-time cannot be read are left out: a single one would otherwise turn the whole month's total into NaN.
 */
export function runDayMachine(records: readonly MachineRecord[]): DayTotals {
  const { days } = replay(records, { dayOf: () => 'day' });
  const day = days.get('day');
  return day ? { minutes: Math.round(day.workedMs / MINUTE), sessions: day.sessions, incomplete: day.incomplete } : { minutes: 0, sessions: 0, incomplete: false };
}
