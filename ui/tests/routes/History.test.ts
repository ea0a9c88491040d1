import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HistoryRecord } from '../../src/lib/commands';
import { toastStore } from '../../src/lib/notices';
import { clearQueue, refreshQueue } from '../../src/lib/offline/queue';
import History from '../../src/routes/History.svelte';
import { installFakeBridge, type Handlers } from '../support/fakeBridge';
import { entry, queue } from '../support/offline';
import { defaults } from '../support/preferences';

// The screen opens on the month of the link: November 2026.
const record = (id: number, date: string, time: string, action: string): HistoryRecord => ({
  id,
  action,
  date,
  memo: '',
  category_id: 1,
  category_name: '仕事',
  category_type: 'duration',
  category_color: '#34c759',
  datetime: `${date}T${time}:00+09:00`,
  created_at: '',
  updated_at: '',
});

let app: Record<string, unknown> | null = null;
const settle = async () => {
  for (let i = 0; i < 10; i++) await tick();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};

async function open(handlers: Handlers) {
  history.replaceState(null, '', `/history?year=${new Date().getFullYear()}&month=11`);
  const bridge = installFakeBridge({
    get_categories: { success: true, categories: [] },
    get_preferences: { preferences: defaults(), warning: null },
    ...handlers,
  });
  await refreshQueue();
  app = mount(History, { target: document.body });
  await settle();
  return bridge;
}

beforeEach(() => {
  vi.stubEnv('TZ', 'Asia/Tokyo');
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => setTimeout(() => callback(performance.now()), 0));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  if (app) unmount(app);
  app = null;
  document.body.innerHTML = '';
  clearQueue();
  toastStore.clear();
  vi.unstubAllEnvs();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('history with actions kept offline', () => {
  it('lists a waiting action in its date group marked 未送信, and the report counts it', async () => {
    const year = new Date().getFullYear();
    const day = `${year}-11-10`;
    await open({
      get_record_history: { success: true, records: [record(1, day, '09:00', 'in')] },
      get_offline_queue: queue([entry(5, { action: 'out', pressed_at: `${day}T17:00:00+09:00` }), entry(6, { state: 'refused', pressed_at: `${day}T18:00:00+09:00` })]),
    });
    const group = document.querySelector(`[data-date="${day}"]`)!;
    const rows = [...group.querySelectorAll('li.row')];
    expect(rows.map((r) => r.querySelector('time')?.textContent)).toEqual(['09:00', '17:00']);
    expect(rows[1].querySelector('.unsent')?.textContent).toBe('未送信');
    expect([...rows[1].querySelectorAll('button')].map((b) => b.textContent?.trim())).toEqual(['破棄']);
    // in 09:00 (on the service) to out 17:00 (on the device): eight hours.
    expect(document.querySelector('.report')?.textContent).toContain('8時間');
  });

  it('shows the month last read online while the service cannot be reached, with the toast it always raised', async () => {
    const year = new Date().getFullYear();
    await open({
      get_record_history: { success: false, error: "リクエストエラー: Couldn't connect to server" },
      get_offline_queue: queue([]),
      get_cached_record_history: ({ month }) =>
        month === 11 ? { found: true, read_at: `${year}-11-10T00:15:00Z`, records: [record(1, `${year}-11-10`, '09:00', 'in')] } : { found: false },
    });
    expect(document.querySelector('.offline-note')?.textContent).toBe('オフライン — 11/10 09:15時点のデータ');
    expect(document.querySelectorAll('li.row')).toHaveLength(1);
    expect(document.body.textContent).not.toContain('再試行');
    expect(get(toastStore).map((t) => t.message)).toEqual(['ネットワークエラーが発生しました。接続を確認してください。']);
  });
});
