import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { categories } from '../../src/lib/categories';
import { localDateText } from '../../src/lib/clock/timeclock';
import type { HistoryRecord } from '../../src/lib/commands';
import { messageStore, toastStore } from '../../src/lib/notices';
import { currentPath } from '../../src/lib/router';
import Home from '../../src/routes/Home.svelte';
import { answer, category, reading } from '../support/categories';
import { installFakeBridge, type FakeBridge, type Handlers } from '../support/fakeBridge';

const TODAY = localDateText(new Date());
const record = (id: number, categoryId: number, time: string, action: string): HistoryRecord => ({
  id,
  action,
  date: TODAY,
  memo: '',
  category_id: categoryId,
  category_type: 'duration',
  datetime: `${TODAY}T${time}:00`,
  created_at: '',
  updated_at: '',
});
const work = category(1, '仕事', 'duration');
const study = category(2, '勉強', 'duration');

let app: Record<string, unknown> | null = null;
const settle = async () => {
  for (let i = 0; i < 10; i++) await tick();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const row = (name: string) => [...document.querySelectorAll('li.row')].find((li) => li.querySelector('.name')?.textContent === name)!;

async function open(handlers: Handlers) {
  const bridge = installFakeBridge({
    get_access_token: 'jwt',
    get_categories: answer({ categories: [work, study, reading] }),
    get_record_history: { success: true, records: [] },
    ...handlers,
  });
  app = mount(Home, { target: document.body });
  await settle();
  return bridge;
}

beforeEach(() => {
  categories.set([]);
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  if (app) unmount(app);
  app = null;
  document.body.innerHTML = '';
  toastStore.clear();
  messageStore.hide();
  vi.restoreAllMocks();
});

describe('time clock screen', () => {
  it("shows each category by its state today, the badge's look following the state", async () => {
    await open({
      get_record_history: { success: true, records: [record(1, 1, '09:00', 'in'), record(2, 1, '12:00', 'break'), record(3, 2, '10:00', 'in')] },
    });
    const [onBreak, working] = [row('仕事'), row('勉強')];
    expect(onBreak.querySelector('.badge')?.textContent).toBe('休憩中');
    expect(onBreak.querySelector('.badge')?.classList.contains('on-break')).toBe(true);
    expect([...onBreak.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'))).toEqual(['仕事の休憩を終了する']);
    expect(working.querySelector('.badge')?.textContent).toBe('計測中');
    expect(working.querySelector('.badge')?.classList.contains('on-break')).toBe(false);
    expect(row('読書').querySelector('.badge')).toBeNull();
  });

  it('with no categories says so and leads to the category screen', async () => {
    history.replaceState(null, '', '/');
    await open({ get_categories: answer({ categories: [] }) });
    const warning = document.querySelector('.categories .empty')!;
    expect([...warning.querySelectorAll('p')].map((p) => p.textContent)).toEqual([
      'カテゴリーが設定されていません。',
      '設定画面からカテゴリーを追加してください。',
      'カテゴリー画面を開く',
    ]);
    warning.querySelector('a')!.click();
    expect(location.pathname).toBe('/category');
    expect(get(currentPath)).toBe('/category');
  });

  describe('its reads', () => {
    afterEach(() => vi.useRealTimers());
    const monthsRead = (bridge: FakeBridge) => bridge.calls.filter((c) => c.cmd === 'get_record_history').map((c) => c.args);

    it.each([
      ['mid-month', new Date(2026, 11, 15, 10), [{ year: 2026, month: 12 }]],
      ['while the look-back reaches into the month before', new Date(2026, 11, 3, 10), [{ year: 2026, month: 12 }, { year: 2026, month: 11 }]],
    ])('at launch ask for the token, the categories and the month at once, and read a month once (%s)', async (_, now, months) => {
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(now);
      let token: (value: string) => void = () => {};
      const bridge = await open({ get_access_token: () => new Promise<string>((r) => (token = r)) });
      // The token has not answered yet: the other reads did not wait for it.
      expect(new Set(bridge.names())).toEqual(new Set(['get_access_token', 'get_categories', 'get_record_history']));
      token('jwt');
      await settle();
      expect(monthsRead(bridge)).toHaveLength(months.length);
      expect(monthsRead(bridge)).toEqual(expect.arrayContaining(months));
      expect(row('勉強').querySelector('button')?.disabled).toBe(false);
    });

    it('show a record in the overview at once, then confirm it with one read of the month', async () => {
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date(2026, 11, 15, 10));
      const day = '2026-12-15';
      const earlier: HistoryRecord = { ...record(1, 1, '09:00', 'in'), date: day, datetime: `${day}T09:00:00` };
      const bridge = await open({
        get_record_history: { success: true, records: [earlier] },
        get_config_details: { api_base_url: 'https://record.example' },
        record: { success: true, message: '' },
      });
      const count = () => document.querySelector(`.heat [data-date="${day}"]`)?.getAttribute('data-count');
      expect(count()).toBe('1');
      let confirm: (value: { success: boolean; records: HistoryRecord[] }) => void = () => {};
      bridge.set('get_record_history', () => new Promise((r) => (confirm = r)));
      row('勉強').querySelector('button')!.click();
      flushSync();
      document.querySelector<HTMLFormElement>('#record-form')!.requestSubmit();
      await settle();
      expect(document.querySelector('[role="dialog"]')).toBeNull();
      expect(count()).toBe('2');
      expect(monthsRead(bridge)).toHaveLength(2);
      confirm({ success: true, records: [earlier, { ...earlier, id: 2, category_id: 2, datetime: `${day}T10:00:00` }] });
      await settle();
      expect(count()).toBe('2');
      expect(monthsRead(bridge)).toHaveLength(2);
    });
  });
});
