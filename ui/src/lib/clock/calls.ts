// The time clock's calls: whether a session token is stored, today's category states and the month's
// activity (both from the month's records), recording an action, and the days the forgotten clock-outs look
// back over. The months of records are read through one MonthRecords per screen, so the screen's parts share
// each read. Each raises the toasts its failures call for and returns what the screen shows, so the screen
// only decides where to put it.

import { get } from 'svelte/store';
import { invoke } from '../bridge';
import type { Category, HistoryRecord } from '../commands';
import { NETWORK_MESSAGE, formatError, isNetworkError, resultErrorText } from '../errors';
import { showErrorToast } from '../notices';
import { currentUserId } from '../session';
import { LOOKBACK_DAYS } from './lookback';
import { MonthRecords, monthOf } from './month';
import { activityMap, parseRecordValue, todayStates, type ActivityMap, type WorkStateMap } from './timeclock';

/** The months of records one time clock screen works from, read through the program. */
export function clockMonths(): MonthRecords {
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

/** Each category's state from today's records; null when the month could not be read (the states stay). */
export async function loadTodayStates(months: MonthRecords, now: Date): Promise<WorkStateMap | null> {
  const read = await months.read(monthOf(now));
  if ('thrown' in read) {
    console.error('ワークステータスの初期化に失敗:', read.thrown);
    showErrorToast(formatError(read.thrown, 'ステータスの取得に失敗しました'));
    return null;
  }
  const { result } = read;
  if (result.success && result.records) return todayStates(result.records, now);
  if (!result.success && isNetworkError(result.error ?? '')) showErrorToast(NETWORK_MESSAGE);
  return null;
}

export type ActivityResult = { activity: ActivityMap; error: null } | { activity: null; error: string };

/**
 * The month's records per day; on failure the text shown in place of the overview (also toasted). `again`
 * reads the month anew (after a record was made, or to retry); otherwise what was read is shared.
 */
export async function loadActivity(months: MonthRecords, now: Date, { again = false } = {}): Promise<ActivityResult> {
  const fallback = 'アクティビティの取得に失敗しました';
  const read = await (again ? months.reload(monthOf(now)) : months.read(monthOf(now)));
  let error: string;
  if ('thrown' in read) {
    console.error('アクティビティ取得エラー:', read.thrown);
    error = formatError(read.thrown, fallback);
  } else if (read.result.success) {
    return { activity: activityMap(read.result.records ?? []), error: null };
  } else {
    error = resultErrorText(read.result, fallback);
  }
  showErrorToast(error);
  return { activity: null, error };
}

/**
 * Records an action of the record dialog whose fields passed their checks. Null when it was recorded;
 * otherwise the text for the dialog's error area (network trouble and failed calls are also toasted).
 */
export async function recordAction(category: Category, action: string, memo: string, valueText: string): Promise<string | null> {
  try {
    const accessToken = await invoke('get_access_token');
    if (!accessToken) return 'ログインが必要です。設定画面からGoogleアカウントでログインしてください。';
    const config = await invoke('get_config_details');
    if (!config.api_base_url) return 'API設定が見つかりません。設定を確認してください。';
    const result = await invoke('record', {
      action,
      memo: memo || null,
      accessToken,
      apiBaseUrl: config.api_base_url,
      slackUserId: get(currentUserId),
      categoryId: category.id,
      value: category.category_type === 'one_shot' ? parseRecordValue(valueText) : null,
    });
    return result.success ? null : result.message || '記録に失敗しました';
  } catch (failure) {
    console.error('記録エラー:', failure);
    if (isNetworkError(failure)) {
      showErrorToast(NETWORK_MESSAGE);
      return NETWORK_MESSAGE;
    }
    showErrorToast('記録に失敗しました');
    return '記録に失敗しました。しばらくしてから再度お試しください。';
  }
}

/**
 * The records of the days the forgotten clock-outs look back over, today's among them; null when a month
 * cannot be read. The notices are a help, not the screen's purpose, so that shows no notice and no toast
 * (the screen's own loads already report trouble).
 */
export async function lookbackRecords(months: MonthRecords, today: Date): Promise<HistoryRecord[] | null> {
  const since = new Date(today.getFullYear(), today.getMonth(), today.getDate() - LOOKBACK_DAYS);
  const days = await months.days(since, today);
  if ('records' in days) return days.records;
  if ('thrown' in days.failed) console.error('記録忘れの確認に失敗:', days.failed.thrown);
  return null;
}
