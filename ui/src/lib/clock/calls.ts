// The time clock's calls: whether a session token is stored, the records today's category states and
// running times are replayed from, the month's activity, recording an action, and the days the forgotten
// clock-outs look back over. The months of records are read through one MonthRecords per screen, so the
// screen's parts share each read. Each raises the toasts its failures call for and returns what the screen
// shows, so the screen only decides where to put it.

import { get } from 'svelte/store';
import { invoke } from '../bridge';
import type { Category, HistoryRecord } from '../commands';
import { NETWORK_MESSAGE, formatError, isNetworkError, resultErrorText } from '../errors';
import { showErrorToast } from '../notices';
import { currentUserId } from '../session';
import { lookbackMonths } from './lookback';
import { MonthRecords, monthOf } from './month';
import type { Preferences } from '../preferences';
import { activityMap, clockMonths, parseRecordValue, type ActivityMap } from './timeclock';

/** The months of records one time clock screen works from, read through the program. */
export function monthRecords(): MonthRecords {
  return new MonthRecords(({ year, month }) => invoke('get_record_history', { year, month }));
}

/** Whether a session token is stored; the action buttons stay disabled without one. */
export async function hasAccessToken(): Promise<boolean> {
  try {
    const token = await invoke('get_access_token');
    return typeof token === 'string' && token.length > 0;
  } catch (error) {
    console.error('ログイン状態の確認に失敗:', error);
    showErrorToast(formatError(error, 'ログイン状態の確認に失敗しました'));
    return false;
  }
}

/**
 * The records the category states and running times come from: this month's, and the previous month's
 * while a session begun in it may still be running (on the 1st). Null when a month could not be read (the
 * screen keeps what it has).
 */
export async function loadClockRecords(months: MonthRecords, now: Date, prefs: Preferences): Promise<HistoryRecord[] | null> {
  const read = await months.records(clockMonths(now, prefs));
  if ('records' in read) return read.records;
  if ('thrown' in read.failed) {
    console.error('ワークステータスの初期化に失敗:', read.failed.thrown);
    showErrorToast(formatError(read.failed.thrown, 'ステータスの取得に失敗しました'));
  } else if (!read.failed.result.success && isNetworkError(read.failed.result.error ?? '')) showErrorToast(NETWORK_MESSAGE);
  return null;
}

export type ActivityResult = { activity: ActivityMap; error: null } | { activity: null; error: string };

/**
 * The month's records per work day; on failure the text shown in place of the overview (also toasted).
 * `day` is the current work day, whose month is read. `again` reads the month anew (after a record was made,
 * or to retry); otherwise what was read is shared.
 */
export async function loadActivity(
  months: MonthRecords,
  day: Date,
  prefs?: Pick<Preferences, 'day_boundary'>,
  { again = false } = {},
): Promise<ActivityResult> {
  const fallback = 'アクティビティの取得に失敗しました';
  const read = await (again ? months.reload(monthOf(day)) : months.read(monthOf(day)));
  let error: string;
  if ('thrown' in read) {
    console.error('アクティビティ取得エラー:', read.thrown);
    error = formatError(read.thrown, fallback);
  } else if (read.result.success) {
    return { activity: activityMap(read.result.records ?? [], prefs), error: null };
  } else {
    error = resultErrorText(read.result, fallback);
  }
  showErrorToast(error);
  return { activity: null, error };
}

/** Why an action was not recorded: the text for the dialog's error area, and whether the service could not be reached. */
export interface RecordFailure {
  text: string;
  network: boolean;
}

const failed = (text: string, network = false): RecordFailure => ({ text, network });

/**
 * Records an action of the record dialog whose fields passed their checks. Null when it was recorded;
 * otherwise the text for the dialog's error area (network trouble and failed calls are also toasted). Only a
 * failed call on network trouble counts as the service out of reach: never a status answer, never an answer
 * with success false.
 */
export async function recordAction(category: Category, action: string, memo: string, valueText: string): Promise<RecordFailure | null> {
  try {
    const accessToken = await invoke('get_access_token');
    if (!accessToken) return failed('ログインが必要です。設定画面からGoogleアカウントでログインしてください。');
    const config = await invoke('get_config_details');
    if (!config.api_base_url) return failed('API設定が見つかりません。設定を確認してください。');
    const result = await invoke('record', {
      action,
      memo: memo || null,
      accessToken,
      apiBaseUrl: config.api_base_url,
      slackUserId: get(currentUserId),
      categoryId: category.id,
      value: category.category_type === 'one_shot' ? parseRecordValue(valueText) : null,
    });
    return result.success ? null : failed(result.message || '記録に失敗しました');
  } catch (failure) {
    console.error('記録エラー:', failure);
    if (isNetworkError(failure)) {
      showErrorToast(NETWORK_MESSAGE);
      return failed(NETWORK_MESSAGE, true);
    }
    showErrorToast('記録に失敗しました');
    return failed('記録に失敗しました。しばらくしてから再度お試しください。');
  }
}

/**
 * The records of the months the forgotten clock-outs look back over; null when a month cannot be read. The
 * notices are a help, not the screen's purpose, so that shows no notice and no toast (the screen's own loads
 * already report trouble).
 */
export async function lookbackRecords(months: MonthRecords, today: Date): Promise<HistoryRecord[] | null> {
  const read = await months.records(lookbackMonths(today));
  if ('records' in read) return read.records;
  if ('thrown' in read.failed) console.error('記録忘れの確認に失敗:', read.failed.thrown);
  return null;
}
