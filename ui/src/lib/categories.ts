// The category list the time clock, history and category screens share, and its four operations.
import { derived, writable } from 'svelte/store';
import { invoke } from './bridge';
import type { Category, CategoryResponse, CommandArgs } from './commands';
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

/** A new category. The program takes none without a colour; no order puts it at 0, an empty unit is none. */
export function createCategory(
  name: string,
  categoryType: CategoryType,
  color: string,
  sortOrder?: number | null,
  unit?: string | null,
): Promise<CategoryResponse> {
  const args: CommandArgs<'create_category'> = { name, categoryType, color, sortOrder: sortOrder ?? 0, unit: unit || null };
  return change(() => invoke('create_category', args), 'カテゴリーの作成に失敗しました', 'カテゴリー作成エラー:', fetchCategories);
}

/** What an update sends besides the id: the program refuses one without name, colour and order. */
export type CategoryChanges = Omit<CommandArgs<'update_category'>, 'id'>;

/**
 * Writes a category's name, colour, order and unit; nothing is kept from before. A unit left out is not
 * sent and an empty one goes as null: the program passes null on to the service either way, which leaves
 * the category without a unit, so an edit passes the unit it keeps.
 */
export function updateCategory(id: number, { unit, ...fields }: CategoryChanges): Promise<CategoryResponse> {
  const args: CommandArgs<'update_category'> = { id, ...fields };
  if (unit !== undefined) args.unit = unit || null;
  return change(() => invoke('update_category', args), 'カテゴリーの更新に失敗しました', 'カテゴリー更新エラー:', fetchCategories);
}

export function deleteCategory(id: number): Promise<CategoryResponse> {
  return change(
    () => invoke('delete_category', { id }),
    'カテゴリーの削除に失敗しました',
    'カテゴリー削除エラー:',
    () => categories.update((list) => list.filter((c) => c.id !== id)),
  );
}
