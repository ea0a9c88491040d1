// The desktop's calls: the records and categories its state is computed from, read quietly (the screens
// report trouble with their own loads; a state that cannot be read is simply not published), and the
// publication itself.

import { invoke } from '../bridge';
import type { Category, HistoryRecord } from '../commands';
import type { Preferences } from '../preferences';
import { clockMonths } from '../clock/timeclock';
import { lookbackMonths } from '../clock/lookback';
import type { ClockState } from './publish';

/** The months the time clock's states and the forgotten clock-outs look at, once each, oldest first. */
export function desktopMonths(now: Date, prefs: Preferences): { year: number; month: number }[] {
  const all = [...lookbackMonths(now), ...clockMonths(now, prefs)];
  const seen = new Set<string>();
  return all
    .filter((m) => {
      const key = `${m.year}-${m.month}`;
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    })
    .sort((a, b) => a.year - b.year || a.month - b.month);
}

/** The records of those months; null when one could not be read. */
export async function loadDesktopRecords(now: Date, prefs: Preferences): Promise<HistoryRecord[] | null> {
  const records: HistoryRecord[] = [];
  for (const month of desktopMonths(now, prefs)) {
    try {
      const result = await invoke('get_record_history', month);
      if (!result.success || !result.records) return null;
      records.push(...result.records);
    } catch (error) {
      console.error('デスクトップの状態の取得に失敗:', error);
      return null;
    }
  }
  return records;
}

/** The category list; null when it could not be read. */
export async function loadDesktopCategories(): Promise<Category[] | null> {
  try {
    const result = await invoke('get_categories');
    return result.success && result.categories ? result.categories : null;
  } catch (error) {
    console.error('デスクトップのカテゴリー取得に失敗:', error);
    return null;
  }
}

/** Hands the state to the program; false when it was not taken. */
export async function publishClockState(state: ClockState): Promise<boolean> {
  try {
    await invoke('publish_clock_state', { state: state as unknown as Record<string, unknown> });
    return true;
  } catch (error) {
    console.error('時計の状態を渡せませんでした:', error);
    return false;
  }
}
