// The history screen's calls: one month of records, and adding, correcting and deleting one record. Each
// returns what the screen shows (records and an error text, or the dialog's error text) and raises the toasts
// itself, so the screen and its dialogs only decide what to close and when to reload.

import { invoke } from '../bridge';
import type { HistoryRecord, RecordApiResponse } from '../commands';
import { formatError, resultErrorText } from '../errors';
import type { NewRecordArgs, RecordUpdateArgs } from './recordForm';
import { showErrorToast, showToast } from '../notices';

export interface MonthResult {
  records: HistoryRecord[];
  /** Null when the month was read. */
  error: string | null;
}

const HISTORY_FAILED = '履歴の取得に失敗しました';

export async function loadMonth(year: number, month: number): Promise<MonthResult> {
  let error: string;
  try {
    const result = await invoke('get_record_history', { year, month });
    if (result.success && result.records) return { records: result.records, error: null };
    error = resultErrorText(result, HISTORY_FAILED, 'error');
  } catch (e) {
    console.error('履歴取得エラー:', e);
    error = formatError(e, HISTORY_FAILED);
  }
  showErrorToast(error);
  return { records: [], error };
}

interface Texts {
  /** Shown when the service answered without success and without a message. */
  unsuccessful: string;
  /** Shown when the call itself failed and the failure is not network trouble. */
  failed: string;
  log: string;
  /** The success toast. */
  done: string;
}

/** Null when the change went through; otherwise the text for the dialog, already shown as a toast. */
async function change(call: () => Promise<RecordApiResponse>, texts: Texts): Promise<string | null> {
  let error: string;
  try {
    const result = await call();
    if (result.success) {
      showToast(texts.done, 'success', 3000);
      return null;
    }
    error = resultErrorText(result, texts.unsuccessful, 'message');
  } catch (e) {
    console.error(texts.log, e);
    error = formatError(e, texts.failed);
  }
  showErrorToast(error);
  return error;
}

export function addRecord(args: NewRecordArgs): Promise<string | null> {
  return change(() => invoke('record', { ...args }), {
    unsuccessful: '追加に失敗しました',
    failed: '記録の追加に失敗しました',
    log: '追加エラー:',
    done: '記録を追加しました',
  });
}

export function updateRecord(args: RecordUpdateArgs): Promise<string | null> {
  return change(() => invoke('update_record', { ...args }), {
    unsuccessful: '更新に失敗しました',
    failed: '記録の更新に失敗しました',
    log: '更新エラー:',
    done: '記録を更新しました',
  });
}

export function deleteRecord(id: number): Promise<string | null> {
  return change(() => invoke('delete_record', { id }), {
    unsuccessful: '削除に失敗しました',
    failed: '記録の削除に失敗しました',
    log: '削除エラー:',
    done: '記録を削除しました',
  });
}

/**
 * The records of the months next to the one shown, which its report reads for the weeks and night shifts it
 * shares with them. Null when one cannot be read: the report then goes by the month alone, and the month's
 * own load has already said what went wrong, if anything did.
 */
export async function loadNeighbourMonths(months: readonly { year: number; month: number }[]): Promise<HistoryRecord[] | null> {
  const records: HistoryRecord[] = [];
  for (const month of months) {
    try {
      const result = await invoke('get_record_history', month);
      if (!result.success || !result.records) return null;
      records.push(...result.records);
    } catch (error) {
      console.error('前後の月の取得に失敗:', error);
      return null;
    }
  }
  return records;
}

/**
 * Wraps a call so that only the answer to the latest one counts: when the month changes twice quickly, the
 * slower answer for the month left behind must not replace the records of the month now selected.
 */
export function latestOnly<A extends unknown[], R>(
  fn: (...args: A) => Promise<R>,
): (...args: A) => Promise<{ current: boolean; value: R }> {
  let latest = 0;
  return async (...args) => {
    const mine = ++latest;
    const value = await fn(...args);
    return { current: mine === latest, value };
  };
}
