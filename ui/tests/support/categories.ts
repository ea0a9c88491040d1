// Categories and command answers as the program sends them, for the tests of the shared list and its screens.
import type { Category, CategoryResponse } from '../../src/lib/commands';

export const category = (id: number, name: string, type: string, extra: Partial<Category> = {}): Category => ({
  id,
  user_id: 'u-1',
  name,
  color: '#34c759',
  sort_order: id * 10,
  category_type: type,
  unit: null,
  created_at: '2024-06-01T00:00:00Z',
  updated_at: '2024-06-01T00:00:00Z',
  ...extra,
});

/** A `CategoryResponse`; extra members stand for what a service may add beyond the declared record. */
export const answer = (extra: Partial<CategoryResponse> & Record<string, unknown> = {}): CategoryResponse => ({
  success: true,
  category: null,
  categories: null,
  message: null,
  error: null,
  ...extra,
});

export const work = category(1, '仕事', 'duration', { unit: '時間' });
export const study = category(2, '勉強', 'duration', { unit: '分', color: '#ff9500' });
export const reading = category(3, '読書', 'one_shot', { unit: 'ページ' });
export const added = category(9, '新しい', 'one_shot');
