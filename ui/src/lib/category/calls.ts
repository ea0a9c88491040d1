// The category screen's own call: how many of this month's records a category has, for the delete dialog
// to say what becomes of them. The list operations themselves are the shared list's (lib/categories.ts).
import { invoke } from '../bridge';

/**
 * The number of the month's records (`now`'s month) that belong to the category; null when the month cannot
 * be read. That count is a help, not a condition of deleting, so a failure is only logged.
 */
export async function monthRecordCount(categoryId: number, now: Date): Promise<number | null> {
  try {
    const result = await invoke('get_record_history', { year: now.getFullYear(), month: now.getMonth() + 1 });
    if (!result.success || !result.records) return null;
    return result.records.filter((r) => r.category_id === categoryId).length;
  } catch (error) {
    console.error('記録数の取得に失敗:', error);
    return null;
  }
}

/** The delete dialog's line on what becomes of the category's records, with this month's count when known. */
export function orphanedRecordsText(count: number | null): string {
  const month = count === null ? '' : `（今月 ${count}件）`;
  return `このカテゴリーの記録は「カテゴリーなし」として表示されます${month}。`;
}
