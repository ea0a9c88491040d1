// The category list the time clock, history and category screens share, and its four operations.
import { derived, writable } from 'svelte/store';
import { invoke } from './bridge';
import type { Category, CategoryResponse } from './commands';
import { errorText, formatError, resultErrorText } from './errors';
import { showErrorToast } from './notices';

export type CategoryType = 'duration' | 'one_shot';

export const TYPE_LABELS: Record<CategoryType, string> = { duration: '時間タイプ', one_shot: '単発タイプ' };

export const PALETTE = [
  { value: '#007aff', label: 'ブルー' },
  { value: '#34c759', label: 'グリーン' },
  { value: '#ff9500', label: 'オレンジ' },
  { value: '#ff3b30', label: 'レッド' },
  { value: '#af52de', label: 'パープル' },
  { value: '#5ac8fa', label: 'ティール' },
  { value: '#ff2d55', label: 'ピンク' },
  { value: '#8e8e93', label: 'グレー' },
] as const;
export const DEFAULT_COLOR = PALETTE[0].value;

export const categories = writable<Category[]>([]);
export const durationCategories = derived(categories, (list) => list.filter((c) => c.category_type === 'duration'));
export const oneShotCategories = derived(categories, (list) => list.filter((c) => c.category_type === 'one_shot'));

/** What an operation answers when the call itself threw: unsuccessful, with the error's text. */
function thrown(error: unknown): CategoryResponse {
  return { success: false, message: errorText(error), error: null, category: null, categories: null };
}

/** Loads the list. A call that threw answers like an unsuccessful one, carrying the error's text. */
export async function fetchCategories(): Promise<CategoryResponse> {
  const fallback = 'カテゴリーの取得に失敗しました';
  try {
    const result = await invoke('get_categories');
    if (result.success && result.categories) categories.set(result.categories);
    else showErrorToast(resultErrorText(result, fallback));
    return result;
  } catch (error) {
    console.error('カテゴリー取得エラー:', error);
    showErrorToast(formatError(error, fallback));
    return thrown(error);
  }
}

async function change(
  call: () => Promise<CategoryResponse>,
  fallback: string,
  logText: string,
  onSuccess: () => Promise<unknown> | void,
): Promise<CategoryResponse> {
  try {
    const result = await call();
    if (result.success) await onSuccess();
    else showErrorToast(resultErrorText(result, fallback));
    return result;
  } catch (error) {
    console.error(logText, error);
    showErrorToast(formatError(error, fallback));
    return thrown(error);
  }
}

export function createCategory(
  name: string,
  categoryType: CategoryType,
  color?: string | null,
  sortOrder?: number | null,
  unit?: string | null,
): Promise<CategoryResponse> {
  const args = { name, categoryType, color: color ?? null, sortOrder: sortOrder ?? 0, unit: unit || null };
  return change(
    () => invoke('create_category', args as Parameters<typeof invoke<'create_category'>>[1]),
    'カテゴリーの作成に失敗しました',
    'カテゴリー作成エラー:',
    fetchCategories,
  );
}

export interface CategoryChanges {
  name?: string;
  color?: string;
  sortOrder?: number;
  unit?: string | null;
}

export function updateCategory(id: number, changes: CategoryChanges): Promise<CategoryResponse> {
  // Only the fields given are sent; the service keeps the others.
  const args: Record<string, unknown> = { id };
  if (changes.name !== undefined) args.name = changes.name;
  if (changes.color !== undefined) args.color = changes.color;
  if (changes.sortOrder !== undefined) args.sortOrder = changes.sortOrder;
  if (changes.unit !== undefined) args.unit = changes.unit || null;
  return change(
    () => invoke('update_category', args as Parameters<typeof invoke<'update_category'>>[1]),
    'カテゴリーの更新に失敗しました',
    'カテゴリー更新エラー:',
    fetchCategories,
  );
}

export function deleteCategory(id: number): Promise<CategoryResponse> {
  return change(
    () => invoke('delete_category', { id }),
    'カテゴリーの削除に失敗しました',
    'カテゴリー削除エラー:',
    () => categories.update((list) => list.filter((c) => c.id !== id)),
  );
}
