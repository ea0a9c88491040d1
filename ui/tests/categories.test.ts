import { flushSync, mount, tick, unmount } from 'svelte';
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
} from '../src/lib/categories';
import type { Category, CategoryResponse } from '../src/lib/commands';
import { toastStore } from '../src/lib/notices';
import CategoryScreen from '../src/routes/Category.svelte';
import { installFakeBridge, type Answer, type Handlers } from './support/fakeBridge';

const NETWORK = 'ネットワークエラーが発生しました。接続を確認してください。';

const category = (id: number, name: string, type: string, extra: Partial<Category> = {}): Category => ({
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
const answer = (extra: Partial<CategoryResponse> & Record<string, unknown> = {}): CategoryResponse => ({
  success: true,
  category: null,
  categories: null,
  message: null,
  error: null,
  ...extra,
});

const work = category(1, '仕事', 'duration', { unit: '時間' });
const study = category(2, '勉強', 'duration', { unit: '分', color: '#ff9500' });
const reading = category(3, '読書', 'one_shot', { unit: 'ページ' });
const added = category(9, '新しい', 'one_shot');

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

// The screen, mounted in jsdom against the fake bridge.
describe('category screen', () => {
  let app: Record<string, unknown> | null = null;
  const settle = async () => {
    for (let i = 0; i < 10; i++) await tick();
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
  };
  const text = () => document.body.textContent ?? '';
  const named = (name: string, root: ParentNode = document) =>
    [...root.querySelectorAll('button')].filter((b) => (b.getAttribute('aria-label') ?? b.textContent?.trim()) === name);
  const button = (name: string, root?: ParentNode) => named(name, root)[0];
  const section = (type: string) => document.querySelector<HTMLElement>(`section[data-category-type="${type}"]`)!;
  const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');
  const field = (placeholder: string) => dialog()!.querySelector<HTMLInputElement>(`[placeholder="${placeholder}"]`)!;
  const submitButton = () => dialog()!.querySelector<HTMLButtonElement>('button[type="submit"]')!;
  const type = (input: HTMLInputElement | HTMLSelectElement, value: string) => {
    input.value = value;
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? 'change' : 'input'));
    flushSync();
  };

  async function open(handlers: Handlers) {
    const bridge = installFakeBridge({ get_categories: answer({ categories: [work, study, reading] }), ...handlers });
    app = mount(CategoryScreen, { target: document.body });
    await settle();
    return bridge;
  }

  beforeEach(() => categories.set([]));
  afterEach(() => {
    if (app) unmount(app);
    app = null;
    document.body.innerHTML = '';
  });

  it('shows the spinner while loading, then both cards with their rows or empty texts', async () => {
    let release: (v: CategoryResponse) => void = () => {};
    await open({ get_categories: () => new Promise<CategoryResponse>((r) => (release = r)) });
    expect(text()).toContain('読み込み中...');
    expect(section('duration')).toBeNull();
    release(answer({ categories: [work, study] }));
    await settle();
    expect(text()).not.toContain('読み込み中...');
    const duration = section('duration');
    expect(duration.getAttribute('aria-labelledby')).toBeTruthy();
    expect(duration.textContent).toContain('時間タイプ');
    expect(duration.textContent).toContain('- ノルカをした時間を記録');
    expect([...duration.querySelectorAll('li')].map((li) => li.textContent?.replace(/\s+/g, ''))).toEqual(['仕事時間', '勉強分']);
    expect(button('編集: 勉強', duration).title).toBe('編集');
    expect(button('削除: 勉強', duration).title).toBe('削除');
    expect(section('one_shot').textContent).toContain('- ノルカを任意の単位で記録');
    expect(section('one_shot').textContent).toContain('単発タイプのカテゴリーはまだありません');
  });

  it('shows a failed load with a retry that fetches again', async () => {
    let attempt = 0;
    await open({ get_categories: () => (++attempt === 1 ? answer({ success: false, error: 'HTTP 500' }) : answer({ categories: [] })) });
    expect(document.querySelector('[role="alert"]')?.textContent).toContain('HTTP 500');
    button('再試行').click();
    await settle();
    expect(attempt).toBe(2);
    expect(text()).toContain('時間タイプのカテゴリーはまだありません');
    expect(text()).toContain('単発タイプのカテゴリーはまだありません');
  });

  it('adds a duration category with the default unit and colour when neither is touched', async () => {
    const bridge = await open({ create_category: answer({ category: added }) });
    button('追加', section('duration')).click();
    flushSync();
    expect(dialog()!.textContent).toContain('時間タイプを追加');
    expect(dialog()!.querySelector('select')!.value).toBe('時間');
    expect(named('ブルー', dialog()!)[0].getAttribute('aria-pressed')).toBe('true');
    expect(dialog()!.querySelectorAll('[aria-pressed="true"]')).toHaveLength(1);
    type(field('カテゴリー名を入力'), '  散歩  ');
    submitButton().click();
    await settle();
    expect(bridge.calls.find((c) => c.cmd === 'create_category')?.args).toEqual({
      name: '散歩',
      categoryType: 'duration',
      color: '#007aff',
      sortOrder: 0,
      unit: '時間',
    });
    expect(dialog()).toBeNull();
  });

  it('refuses a name of spaces without calling anything, and keeps a one-shot without a unit from being sent', async () => {
    const bridge = await open({});
    button('追加', section('one_shot')).click();
    flushSync();
    expect(dialog()!.textContent).toContain('単発タイプを追加');
    type(field('カテゴリー名を入力'), '   ');
    type(field('例: ページ、回、個'), '回');
    expect(submitButton().disabled).toBe(true);
    dialog()!.querySelector('form')!.dispatchEvent(new Event('submit', { cancelable: true }));
    flushSync();
    expect(dialog()!.querySelector('[role="alert"]')?.textContent).toBe('カテゴリー名を入力してください');
    type(field('カテゴリー名を入力'), '腕立て');
    type(field('例: ページ、回、個'), '  ');
    expect(submitButton().disabled).toBe(true);
    dialog()!.querySelector('form')!.dispatchEvent(new Event('submit', { cancelable: true }));
    flushSync();
    expect(dialog()!.querySelector('[role="alert"]')?.textContent).toBe('単位を入力してください');
    expect(bridge.names()).toEqual(['get_categories']);
  });

  it.each<[string, Answer<'create_category'>, string]>([
    ['field errors', answer({ success: false, errors: ['名前が重複しています', '色が不正です'], message: 'm' }), '名前が重複しています, 色が不正です'],
    ['a message', answer({ success: false, message: '上限に達しました' }), '上限に達しました'],
    ['nothing', answer({ success: false }), '作成に失敗しました'],
    ['a thrown error', () => {
      throw 'トークン情報の読み込みに失敗: x';
    }, 'トークン情報の読み込みに失敗: x'],
  ])('a refused create keeps the dialog open with %s', async (_, handler, shown) => {
    await open({ create_category: handler });
    button('追加', section('one_shot')).click();
    flushSync();
    type(field('カテゴリー名を入力'), '腕立て');
    type(field('例: ページ、回、個'), '回');
    named('レッド', dialog()!)[0].click();
    flushSync();
    submitButton().click();
    await settle();
    expect(dialog()!.querySelector('[role="alert"]')?.textContent).toBe(shown);
    expect(submitButton().textContent?.trim()).toBe('追加');
    expect(submitButton().disabled).toBe(false);
    expect(named('レッド', dialog()!)[0].getAttribute('aria-pressed')).toBe('true');
  });

  it('edits from the category, keeping its order and type', async () => {
    const bridge = await open({ update_category: answer({ success: false }) });
    button('編集: 勉強').click();
    flushSync();
    expect(dialog()!.textContent).toContain('カテゴリーを編集');
    expect(field('カテゴリー名を入力').value).toBe('勉強');
    expect(dialog()!.querySelector('select')!.value).toBe('分');
    expect(named('オレンジ', dialog()!)[0].getAttribute('aria-pressed')).toBe('true');
    type(field('カテゴリー名を入力'), ' 英語 ');
    type(dialog()!.querySelector('select')!, '時間');
    submitButton().click();
    await settle();
    expect(bridge.calls.at(-1)).toEqual({
      cmd: 'update_category',
      args: { id: 2, name: '英語', color: '#ff9500', sortOrder: 20, unit: '時間' },
    });
    expect(dialog()!.querySelector('[role="alert"]')?.textContent).toBe('更新に失敗しました');
    expect(submitButton().textContent?.trim()).toBe('保存');
  });

  it('deletes after confirmation and the row goes at once', async () => {
    const bridge = await open({ delete_category: answer() });
    button('削除: 仕事').click();
    flushSync();
    expect(dialog()!.textContent).toContain('カテゴリーを削除');
    expect(dialog()!.textContent).toContain('このカテゴリーを削除しますか？この操作は取り消せません。');
    expect(dialog()!.textContent).toContain('仕事');
    button('削除', dialog()!).click();
    await settle();
    expect(dialog()).toBeNull();
    expect(bridge.names()).toEqual(['get_categories', 'delete_category']);
    expect(named('削除: 仕事')).toEqual([]);
    expect(named('削除: 勉強')).toHaveLength(1);
  });
});
