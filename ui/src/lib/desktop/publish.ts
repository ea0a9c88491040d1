// The time clock's state as the program's tray, command line and reminders show it: each category's state and
// the actions its buttons offer, its running session and the work day's total, and the forgotten clock-outs.
// All of it comes from the time clock's own day (clockDay, categoryControls, forgottenClockOuts), so the window
// and the desktop never disagree; the program only moves the running times on from the moment it received
// them. Pure: "now" is passed in.

import type { Category, HistoryRecord } from '../commands';
import type { Preferences } from '../preferences';
import { categoryControls, clockDay, stateOf, workDayAt, type WorkState } from '../clock/timeclock';
import { forgottenClockOuts, noticeText, type OpenState } from '../clock/lookback';

/** One category, as publish_clock_state reads it (features/tray/records.hpp). */
export interface PublishedCategory {
  id: number;
  name: string;
  category_type: string;
  state: WorkState;
  actions: string[];
  session_started_at: number | null;
  break_started_at: number | null;
  worked_ms: number;
  today_ms: number;
  carried: boolean;
}

export interface PublishedForgotten {
  category_id: number;
  category_name: string;
  date: string;
  datetime: string;
  state: OpenState;
  text: string;
}

export interface ClockState {
  signed_in: boolean;
  user_id: string | null;
  work_day: string;
  categories: PublishedCategory[];
  forgotten: PublishedForgotten[];
}

export const SIGNED_OUT: ClockState = Object.freeze({ signed_in: false, user_id: null, work_day: '', categories: [], forgotten: [] });

export interface ClockInput {
  userId: string | null;
  categories: readonly Category[];
  records: readonly HistoryRecord[];
  prefs: Preferences;
  now: Date;
}

/** The state of a signed-in user's categories, in the category list's order. */
export function clockState({ userId, categories, records, prefs, now }: ClockInput): ClockState {
  const day = clockDay(records, now, prefs);
  const states = new Map([...day.categories].map(([id, c]) => [id, c.state]));
  const published = categories.map((category): PublishedCategory => {
    const state = stateOf(states, category.id);
    const times = day.categories.get(category.id);
    const running = times?.running ?? null;
    return {
      id: category.id,
      name: category.name,
      category_type: category.category_type,
      state,
      actions: categoryControls(category, state).buttons.map((b) => b.action),
      session_started_at: running ? Math.round(running.startedAt) : null,
      break_started_at: running?.breakStartedAt != null ? Math.round(running.breakStartedAt) : null,
      worked_ms: running ? Math.round(running.workedMs) : 0,
      today_ms: Math.round(times?.todayMs ?? 0),
      carried: running?.carried ?? false,
    };
  });
  const forgotten = forgottenClockOuts(records, now, prefs).map(
    (n): PublishedForgotten => ({
      category_id: n.categoryId,
      category_name: n.categoryName,
      date: n.date,
      datetime: n.datetime,
      state: n.state,
      text: noticeText(n),
    }),
  );
  return { signed_in: true, user_id: userId, work_day: workDayAt(now, prefs), categories: published, forgotten };
}

/**
 * What a state says apart from its running times, which the program moves on by itself: a state with the same
 * key need not be published again.
 */
export function stateKey(state: ClockState): string {
  return JSON.stringify({
    ...state,
    categories: state.categories.map(({ worked_ms: _w, today_ms: _t, ...rest }) => rest),
  });
}
