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
import { clearQueue } from '../../src/lib/offline/queue';
import type { OfflineEntry } from '../../src/lib/commands';
import { entry, queue } from '../support/offline';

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
  clearQueue();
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

  it('shows the running time from the page clock and moves it on each minute; a night shift is still working', async () => {
    // The hook an end-to-end test uses: a clock moved by hand, read only in a window driven by WebDriver.
    let now = new Date(2026, 5, 12, 1, 5).getTime();
    const timers = new Map<number, { due: number; fn: () => void }>();
    let id = 0;
    window.__tarnwickTestClock = {
      now: () => now,
      setTimeout: (fn, ms) => (timers.set(++id, { due: now + ms, fn }), id),
      clearTimeout: (t) => void timers.delete(t as number),
    };
    Object.defineProperty(navigator, 'webdriver', { value: true, configurable: true });
    const at = (d: number, h: number, m: number) => localDateText(new Date(2026, 5, d)) + `T${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}:00`;
    const records = [
      { ...record(1, 2, '00:00', 'in'), date: '2026-06-11', datetime: at(11, 22, 0) },
      { ...record(2, 1, '00:00', 'in'), date: '2026-06-12', datetime: at(12, 0, 30) },
      { ...record(3, 1, '00:00', 'break'), date: '2026-06-12', datetime: at(12, 0, 50) },
    ];
    try {
      await open({ get_record_history: ({ year, month }) => ({ success: true, records: year === 2026 && month === 6 ? records : [] }) });
      const text = (name: string) => row(name).textContent!.replace(/\s+/g, ' ');
      expect(text('勉強')).toContain('計測中 3時間5分');
      expect(text('勉強')).toContain('昨日 22:00から');
      expect([...row('勉強').querySelectorAll('button')].map((b) => b.textContent?.trim())).toEqual(['休憩', '終了']);
      expect(text('仕事')).toContain('休憩中 15分');
      expect(text('仕事')).toContain('実働 20分');
      expect(document.querySelector('.target')?.textContent).toContain('今日の実働 20分 / 所定 8時間');

      const [next] = [...timers.entries()].sort((a, b) => a[1].due - b[1].due);
      timers.delete(next[0]);
      now = next[1].due;
      next[1].fn();
      flushSync();
      expect(text('勉強')).toContain('計測中 3時間6分');
      expect(text('仕事')).toContain('休憩中 16分');
    } finally {
      delete window.__tarnwickTestClock;
      Object.defineProperty(navigator, 'webdriver', { value: false, configurable: true });
    }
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
      expect(new Set(bridge.names())).toEqual(new Set(['get_preferences', 'get_access_token', 'get_categories', 'get_record_history']));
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

  it('keeps an action the service could not take: the state moves on as if recorded, the heat map counts it', async () => {
    const kept: OfflineEntry[] = [];
    const bridge = await open({
      get_config_details: { api_base_url: 'https://record.example' },
      record: () => Promise.reject("リクエストエラー: Couldn't connect to server"),
      queue_offline_record: (args) => {
        kept.push(entry(1, { category_id: args.categoryId, action: args.action, pressed_at: args.pressedAt }));
        return kept[0];
      },
      get_offline_queue: () => queue(kept),
    });
    (row('仕事').querySelector('button') as HTMLButtonElement).click();
    await settle();
    document.querySelector('form')!.dispatchEvent(new Event('submit', { cancelable: true }));
    await settle();
    [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === '端末に保存して後で送信')!.click();
    await settle();
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(get(messageStore)?.text).toBe('オフラインのため端末に保存しました。接続が戻ると送信します。');
    expect(row('仕事').querySelector('.badge')?.textContent).toBe('計測中');
    expect(document.querySelector(`[data-date="${TODAY}"]`)?.getAttribute('data-count')).toBe('1');
    expect(bridge.names().filter((n) => n === 'get_record_history').length).toBeGreaterThan(0);
  });

  it('shows the month and categories last read online while the service cannot be reached, and says since when', async () => {
    // The note's time is on the machine's clock.
    vi.stubEnv('TZ', 'Asia/Tokyo');
    const today = localDateText(new Date());
    const network = { success: false, error: "リクエストエラー: Couldn't connect to server" };
    try {
      await open({
        get_categories: answer({ success: false, error: "リクエストエラー: Couldn't connect to server" }),
        get_record_history: network,
        get_cached_categories: { found: true, read_at: '2026-11-10T00:30:00Z', categories: [work] },
        get_cached_record_history: {
          found: true,
          read_at: '2026-11-10T00:15:00Z',
          records: [{ ...record(1, 1, '00:00', 'in'), date: today, datetime: `${today}T00:00:00` }],
        },
      });
      expect(document.querySelector('.offline-note')?.textContent).toBe('オフライン — 11/10 09:15時点のデータ');
      expect(row('仕事').querySelector('.badge')?.textContent).toBe('計測中');
      expect(document.querySelector(`[data-date="${today}"]`)?.getAttribute('data-count')).toBe('1');
      // The texts the screen always raised still come.
      expect(get(toastStore).map((t) => t.message)).toContain('ネットワークエラーが発生しました。接続を確認してください。');
    } finally {
      vi.unstubAllEnvs();
    }
  });
});
