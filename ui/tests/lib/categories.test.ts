import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  categories,
  createCategory,
  deleteCategory,
  durationCategories,
  fetchCategories,
  oneShotCategories,
  updateCategory,
} from '../../src/lib/categories';
import type { CategoryResponse } from '../../src/lib/commands';
import { toastStore } from '../../src/lib/notices';
import { added, answer, reading, study, work } from '../support/categories';
import { installFakeBridge } from '../support/fakeBridge';

const NETWORK = 'ネットワークエラーが発生しました。接続を確認してください。';

beforeEach(() => {
  categories.set([work, study, reading]);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  toastStore.clear();
  vi.restoreAllMocks();
});

const toasts = () => get(toastStore).map((t) => [t.message, t.type, t.duration]);

describe('the shared list', () => {
  it('splits by type and is replaced by a successful fetch, in the order given', async () => {
    expect(get(durationCategories)).toEqual([work, study]);
    expect(get(oneShotCategories)).toEqual([reading]);
    installFakeBridge({ get_categories: answer({ categories: [reading, added, work] }) });
    await fetchCategories();
    expect(get(categories)).toEqual([reading, added, work]);
    expect(get(durationCategories)).toEqual([work]);
  });

  it.each<[string, unknown[], Record<string, unknown>]>([
    ['empty unit and no order', ['新しい', 'one_shot', '#ff2d55', undefined, ''], { categoryType: 'one_shot', color: '#ff2d55', sortOrder: 0, unit: null }],
    ['an order and a unit', ['新しい', 'duration', '#007aff', 4, '分'], { categoryType: 'duration', color: '#007aff', sortOrder: 4, unit: '分' }],
  ])('create sends its arguments (%s) and refetches on success', async (_, call, sent) => {
    const bridge = installFakeBridge({ create_category: answer({ category: added }), get_categories: answer({ categories: [work, added] }) });
    const result = await createCategory(...(call as Parameters<typeof createCategory>));
    expect(result.success).toBe(true);
    expect(bridge.calls).toEqual([
      { cmd: 'create_category', args: { name: '新しい', ...sent } },
      { cmd: 'get_categories', args: {} },
    ]);
    expect(get(categories)).toEqual([work, added]);
  });

  it.each<[string, Parameters<typeof updateCategory>[1], Record<string, unknown>]>([
    ['no unit, none sent', { name: '仕事2', color: '#007aff', sortOrder: 10 }, { name: '仕事2', color: '#007aff', sortOrder: 10 }],
    ['an empty unit as null', { name: '仕事', color: '#007aff', sortOrder: 10, unit: '' }, { name: '仕事', color: '#007aff', sortOrder: 10, unit: null }],
    ['every field, the order kept', { name: '仕事', color: '#8e8e93', sortOrder: 10, unit: '分' }, { name: '仕事', color: '#8e8e93', sortOrder: 10, unit: '分' }],
  ])('update sends the id and %s, then refetches', async (_, changes, sent) => {
    const bridge = installFakeBridge({ update_category: answer(), get_categories: answer({ categories: [work] }) });
    await updateCategory(1, changes);
    expect(bridge.calls).toEqual([
      { cmd: 'update_category', args: { id: 1, ...sent } },
      { cmd: 'get_categories', args: {} },
    ]);
  });

  it('delete removes the category at once, without asking for the list again', async () => {
    const bridge = installFakeBridge({ delete_category: answer() });
    await expect(deleteCategory(2)).resolves.toMatchObject({ success: true });
    expect(bridge.names()).toEqual(['delete_category']);
    expect(bridge.calls[0].args).toEqual({ id: 2 });
    expect(get(categories)).toEqual([work, reading]);
    expect(get(durationCategories)).toEqual([work]);
  });

  const operations: [string, string, () => Promise<CategoryResponse | null>, string, string][] = [
    ['fetch', 'get_categories', fetchCategories, 'カテゴリーの取得に失敗しました', 'カテゴリー取得エラー:'],
    ['create', 'create_category', () => createCategory('x', 'duration', '#007aff', 0, '時間'), 'カテゴリーの作成に失敗しました', 'カテゴリー作成エラー:'],
    ['update', 'update_category', () => updateCategory(1, { name: 'x', color: '#007aff', sortOrder: 0 }), 'カテゴリーの更新に失敗しました', 'カテゴリー更新エラー:'],
    ['delete', 'delete_category', () => deleteCategory(1), 'カテゴリーの削除に失敗しました', 'カテゴリー削除エラー:'],
  ];
  const unsuccessful = (error: string) => answer({ success: false, error, message: 'サーバーの文言' });
  const throwing = (text: string) => () => {
    throw text;
  };
  const failures: [string, unknown, boolean, boolean][] = [
    ['unsuccessful', unsuccessful('not found'), false, false],
    ['unsuccessful with network trouble', unsuccessful('error sending request for url'), true, false],
    ['thrown', throwing('store unreadable'), false, true],
    ['thrown network trouble', throwing('connect refused'), true, true],
  ];
  const cases = operations.flatMap(([op, ...rest]) =>
    failures.map(([failure, ...how]) => [`${op}: ${failure}`, ...rest, ...how] as const),
  );

  it.each(cases)('%s', async (_, cmd, run, fallback, logText, handler, network, threw) => {
    const bridge = installFakeBridge({ get_categories: answer({ categories: [] }), [cmd]: handler });
    const result = await run();
    expect(toasts()).toEqual([[network ? NETWORK : fallback, 'error', 5000]]);
    expect(get(categories)).toEqual([work, study, reading]);
    expect(bridge.names()).toEqual([cmd]);
    if (threw) {
      expect(console.error).toHaveBeenCalledWith(logText, network ? 'connect refused' : 'store unreadable');
      expect(result).toEqual(answer({ success: false, message: network ? 'connect refused' : 'store unreadable' }));
    } else {
      expect(console.error).not.toHaveBeenCalled();
      expect(result).toEqual(handler);
    }
  });
});

// The program refuses update_category without name, color and sortOrder, and create_category without a
// colour: such a call must not even compile.
describe('what the operations must be given', () => {
  it('does not compile an update or a create the program would refuse', () => {
    const refused = [
      // @ts-expect-error an update without colour and order
      () => updateCategory(1, { name: 'x' }),
      // @ts-expect-error an update of the unit alone
      () => updateCategory(1, { unit: '分' }),
      // @ts-expect-error a create without a colour
      () => createCategory('x', 'duration', undefined, 0, '時間'),
    ];
    expect(refused).toHaveLength(3);
  });
});
