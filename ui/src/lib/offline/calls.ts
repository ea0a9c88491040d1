// The offline queue's calls and texts: keeping an action the service could not take, the list of what waits,
// sending it, discarding or sending again one entry, and the month and category list last read online. Each
// raises the toasts its failures call for and returns what the screens show.

import { get } from 'svelte/store';
import { invoke } from '../bridge';
import type { Category, HistoryRecord, OfflineEntry, OfflineQueue } from '../commands';
import { errorText } from '../errors';
import { showErrorToast } from '../notices';
import { currentUserId } from '../session';
import { parseRecordValue } from '../clock/timeclock';
import { momentText } from './shown';

export const SAVE_OFFLINE_LABEL = '端末に保存して後で送信';
export const SAVED_OFFLINE_BANNER = 'オフラインのため端末に保存しました。接続が戻ると送信します。';
export const SEND_NOW_LABEL = '今すぐ送信';
export const UNSENT_MARK = '未送信';

export const badgeText = (count: number) => `未送信 ${count}`;
export const logoutQuestion = (count: number) =>
  `未送信の記録が${count}件あります。ログアウトしても端末に残り、次にこのアカウントでログインしたときに送信されます。`;

/** "オフライン — 1/10 08:00時点のデータ": what a screen says over a month read earlier. */
export const offlineNote = (readAt: string) => `オフライン — ${momentText(readAt)}時点のデータ`;

/**
 * Keeps an action on the device, with the moment it was pressed (RFC 3339 with the offset). Null when it is
 * kept; otherwise the text for the dialog's error area.
 */
export async function queueRecord(category: Category, action: string, memo: string, valueText: string, pressedAt: string): Promise<string | null> {
  try {
    await invoke('queue_offline_record', {
      categoryId: category.id,
      categoryName: category.name,
      categoryType: category.category_type,
      categoryColor: category.color ?? null,
      unit: category.unit ?? null,
      action,
      memo: memo || null,
      value: category.category_type === 'one_shot' ? parseRecordValue(valueText) : null,
      slackUserId: get(currentUserId),
      pressedAt,
    });
    return null;
  } catch (error) {
    console.error('オフライン保存エラー:', error);
    return `端末に保存できませんでした: ${errorText(error)}`;
  }
}

// The queue that cannot be used is said once a page load: the screens read it often.
let unavailableShown = false;

/**
 * The signed-in user's entries that are not on the service yet; null when the list cannot be read. A damaged
 * database moved aside is toasted here, once (the program answers it once).
 */
export async function loadQueue(): Promise<OfflineQueue | null> {
  try {
    const queue = await invoke('get_offline_queue');
    if (queue.moved_aside) showErrorToast(`端末のオフライン保存データを読めなかったため、別名で退避しました（${queue.moved_aside}）`);
    if (!queue.available && !unavailableShown) {
      unavailableShown = true;
      showErrorToast(`端末のオフライン保存を使えません: ${queue.error ?? ''}`);
    }
    return queue;
  } catch (error) {
    console.error('未送信の記録の取得に失敗:', error);
    return null;
  }
}

/** Sends what waits, in the background; `now` also the entries waiting out a retry. */
export async function sendQueue(now: boolean): Promise<void> {
  try {
    await invoke('send_offline_queue', { now });
  } catch (error) {
    console.error('未送信の記録の送信に失敗:', error);
    if (now) showErrorToast(`送信を開始できませんでした: ${errorText(error)}`);
  }
}

async function change(call: () => Promise<{ success: boolean; message: string }>, log: string): Promise<string | null> {
  try {
    const result = await call();
    if (result.success) return null;
    showErrorToast(result.message);
    return result.message;
  } catch (error) {
    console.error(log, error);
    const text = errorText(error);
    showErrorToast(text);
    return text;
  }
}

/** Removes a waiting or refused entry; null when done, else the reason (also toasted). */
export function discardEntry(id: number): Promise<string | null> {
  return change(() => invoke('discard_offline_record', { id }), '未送信の記録の破棄に失敗:');
}

/** Sends an entry again at once (a refused one from where it was refused). */
export function resendEntry(id: number): Promise<string | null> {
  return change(() => invoke('resend_offline_record', { id }), '未送信の記録の再送信に失敗:');
}

export interface Kept<T> {
  value: T;
  readAt: string;
}

/** The records of months last read online, when every one of them was; null otherwise. */
export async function keptMonths(months: readonly { year: number; month: number }[]): Promise<Kept<HistoryRecord[]> | null> {
  const records: HistoryRecord[] = [];
  let readAt = '';
  for (const month of months) {
    try {
      const kept = await invoke('get_cached_record_history', month);
      if (!kept.found || !kept.read_at) return null;
      records.push(...(kept.records ?? []));
      // The oldest of the reads is what the screen is as recent as.
      if (!readAt || kept.read_at < readAt) readAt = kept.read_at;
    } catch (error) {
      console.error('保存された履歴の取得に失敗:', error);
      return null;
    }
  }
  return readAt ? { value: records, readAt } : null;
}

/** The category list last read online, or null. */
export async function keptCategories(): Promise<Kept<Category[]> | null> {
  try {
    const kept = await invoke('get_cached_categories');
    return kept.found && kept.categories && kept.read_at ? { value: kept.categories, readAt: kept.read_at } : null;
  } catch (error) {
    console.error('保存されたカテゴリーの取得に失敗:', error);
    return null;
  }
}

export type { OfflineEntry };

/** A month as the history screen shows it: read now, or (`keptAt`) what was last read online. */
export interface ShownMonth {
  records: HistoryRecord[];
  error: string | null;
  keptAt: string | null;
}

/**
 * Wraps the month's read: when it fails, the month last read online takes its place (the failure has been
 * toasted already), with the time it was read.
 */
export function orKept(
  read: (year: number, month: number) => Promise<{ records: HistoryRecord[]; error: string | null }>,
): (year: number, month: number) => Promise<ShownMonth> {
  return async (year, month) => {
    const value = await read(year, month);
    if (!value.error) return { ...value, keptAt: null };
    const kept = await keptMonths([{ year, month }]);
    return kept ? { records: kept.value, error: null, keptAt: kept.readAt } : { ...value, keptAt: null };
  };
}
