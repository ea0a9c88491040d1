import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { categories } from '../../src/lib/categories';
import type { CategoryResponse } from '../../src/lib/commands';
import { toastStore } from '../../src/lib/notices';
import CategoryScreen from '../../src/routes/Category.svelte';
import { added, answer, reading, study, work } from '../support/categories';
import { installFakeBridge, type Answer, type Handlers } from '../support/fakeBridge';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  toastStore.clear();
  vi.restoreAllMocks();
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

  it("deletes after confirmation and the row goes at once; the dialog says what becomes of the month's records", async () => {
    const month = [1, 2, 1].map((category_id, i) => ({ id: i + 1, category_id, action: 'in', date: '2026-12-01', memo: '', datetime: '', created_at: '', updated_at: '' }));
    const bridge = await open({ delete_category: answer(), get_record_history: { success: true, records: month } });
    button('削除: 仕事').click();
    flushSync();
    expect(dialog()!.textContent).toContain('カテゴリーを削除');
    expect(dialog()!.textContent).toContain('このカテゴリーを削除しますか？この操作は取り消せません。');
    expect(dialog()!.textContent).toContain('仕事');
    await settle();
    expect(dialog()!.textContent).toContain('このカテゴリーの記録は「カテゴリーなし」として表示されます（今月 2件）。');
    const now = new Date();
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'get_record_history', args: { year: now.getFullYear(), month: now.getMonth() + 1 } });
    button('削除', dialog()!).click();
    await settle();
    expect(dialog()).toBeNull();
    expect(bridge.names()).toEqual(['get_categories', 'get_record_history', 'delete_category']);
    expect(named('削除: 仕事')).toEqual([]);
    expect(named('削除: 勉強')).toHaveLength(1);
  });

  it.each<[string, Handlers, string]>([
    ['an unreadable month', { get_record_history: { success: false, error: 'x' } }, '。'],
    ['a failed call', { get_record_history: () => { throw 'store unreadable'; } }, '。'],
    ['no record of it', { get_record_history: { success: true, records: [] } }, '（今月 0件）。'],
  ])("leaves the month's count out of the delete dialog on %s, and deletes all the same", async (_, handlers, ending) => {
    const bridge = await open({ delete_category: answer(), ...handlers });
    button('削除: 仕事').click();
    await settle();
    expect(dialog()!.querySelector('.records')?.textContent).toBe(`このカテゴリーの記録は「カテゴリーなし」として表示されます${ending}`);
    button('削除', dialog()!).click();
    await settle();
    expect(bridge.names().at(-1)).toBe('delete_category');
    expect(named('削除: 仕事')).toEqual([]);
  });

  it.each([
    ['a blank name', 'duration', 'カテゴリー名を入力', 'カテゴリー名を入力してください'],
    ['a blank unit', 'one_shot', '例: ページ、回、個', '単位を入力してください'],
  ])('explains %s under its field once the field was touched; the button stays disabled', async (_, kind, placeholder, text) => {
    await open({});
    button('追加', section(kind)).click();
    flushSync();
    if (kind === 'one_shot') type(field('カテゴリー名を入力'), '腕立て');
    const input = field(placeholder);
    const problem = () => {
      const id = input.getAttribute('aria-describedby');
      return id ? [document.getElementById(id)?.textContent, input.getAttribute('aria-invalid')] : null;
    };
    expect(problem()).toBeNull();
    input.dispatchEvent(new Event('blur'));
    flushSync();
    expect(problem()).toEqual([text, 'true']);
    expect(submitButton().disabled).toBe(true);
    type(input, '回');
    expect(problem()).toBeNull();
    expect(submitButton().disabled).toBe(false);
    type(input, '  ');
    expect(problem()).toEqual([text, 'true']);
  });
});
