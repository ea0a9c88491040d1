import { flushSync, mount, tick, unmount } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import RecordDialog from '../../../src/components/clock/RecordDialog.svelte';
import { toastStore } from '../../../src/lib/notices';
import { DEFAULT_PREFERENCES } from '../../../src/lib/preferences';
import { usePreferences } from '../../../src/lib/preferences/store';
import * as session from '../../../src/lib/session';
import { category } from '../../support/categories';
import { installFakeBridge, profile, type Handlers } from '../../support/fakeBridge';

const work = category(1, '仕事', 'duration', { color: '#007aff' });
const OFFER = '端末に保存して後で送信';

let dialog: Record<string, unknown> | null = null;
const settle = async () => {
  for (let i = 0; i < 10; i++) await tick();
  await new Promise((r) => setTimeout(r, 0));
  flushSync();
};
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
const submit = async () => {
  document.querySelector('form')!.dispatchEvent(new Event('submit', { cancelable: true }));
  await settle();
};
const errorArea = () => document.querySelector('[role="alert"]')?.textContent;

function open(handlers: Handlers) {
  const bridge = installFakeBridge({
    get_access_token: 'jwt',
    get_config_details: { api_base_url: 'https://record.example' },
    queue_offline_record: { id: 1, state: 'waiting' },
    ...handlers,
  });
  const done = { recorded: vi.fn(), queued: vi.fn(), closed: vi.fn() };
  dialog = mount(RecordDialog, {
    target: document.body,
    props: { category: work, action: 'in', onclose: done.closed, ondone: done.recorded, onqueued: done.queued },
  });
  flushSync();
  return { bridge, done };
}

// The page's clock, as a window driven by WebDriver reads it, so that the moment pressed is known.
let now = new Date(2026, 10, 10, 8, 0, 5).getTime();
beforeEach(() => {
  session.setLoggedIn(profile);
  now = new Date(2026, 10, 10, 8, 0, 5).getTime();
  window.__tarnwickTestClock = { now: () => now, setTimeout: () => 0, clearTimeout: () => {} };
  Object.defineProperty(navigator, 'webdriver', { value: true, configurable: true });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  if (dialog) unmount(dialog);
  dialog = null;
  document.body.innerHTML = '';
  delete window.__tarnwickTestClock;
  Object.defineProperty(navigator, 'webdriver', { value: false, configurable: true });
  usePreferences({ ...DEFAULT_PREFERENCES });
  toastStore.clear();
  vi.restoreAllMocks();
});

const offset = () => {
  const minutes = -new Date(now).getTimezoneOffset();
  const abs = Math.abs(minutes);
  return `${minutes < 0 ? '-' : '+'}${String(Math.floor(abs / 60)).padStart(2, '0')}:${String(abs % 60).padStart(2, '0')}`;
};

describe('the record dialog when the service cannot be reached', () => {
  it('keeps the texts it always had and offers to keep the action; kept, it is the moment of the first press', async () => {
    const { bridge, done } = open({ record: () => Promise.reject('リクエストエラー: Couldn\'t connect to server') });
    await submit();
    expect(errorArea()).toBe('ネットワークエラーが発生しました。接続を確認してください。');
    expect(get(toastStore).map((t) => t.message)).toEqual(['ネットワークエラーが発生しました。接続を確認してください。']);
    now += 90_000;
    await submit(); // pressed again a minute and a half later: still out of reach
    (document.querySelector('textarea') as HTMLTextAreaElement).value = '電車で';
    document.querySelector('textarea')!.dispatchEvent(new Event('input'));
    button(OFFER)!.click();
    await settle();
    expect(done.queued).toHaveBeenCalledWith('in');
    expect(done.recorded).not.toHaveBeenCalled();
    expect(bridge.calls.find((c) => c.cmd === 'queue_offline_record')?.args).toEqual({
      categoryId: 1,
      categoryName: '仕事',
      categoryType: 'duration',
      categoryColor: '#007aff',
      unit: null,
      action: 'in',
      memo: '電車で',
      value: null,
      slackUserId: 'u-1',
      pressedAt: `2026-11-10T08:00:05${offset()}`,
    });
  });

  it.each<[string, Handlers]>([
    ['a status answer', { record: () => Promise.reject('サーバーエラー: 503') }],
    ['an answer with success false', { record: { success: false, message: 'カテゴリーが見つかりません' } }],
  ])('offers nothing on %s', async (_, handlers) => {
    const { bridge } = open(handlers);
    await submit();
    expect(errorArea()).toBeTruthy();
    expect(button(OFFER)).toBeUndefined();
    expect(bridge.names()).not.toContain('queue_offline_record');
  });

  it('with the preference on keeps the action without asking', async () => {
    usePreferences({ ...DEFAULT_PREFERENCES, offline_auto_queue: true });
    const { bridge, done } = open({ record: () => Promise.reject('error sending request') });
    await submit();
    expect(done.queued).toHaveBeenCalledWith('in');
    expect(bridge.names()).toEqual(['get_access_token', 'get_config_details', 'record', 'queue_offline_record']);
  });

  it('says why when the device cannot keep it, and lets the user try again', async () => {
    const { done } = open({ record: () => Promise.reject('error sending request'), queue_offline_record: () => Promise.reject('オフラインキューを使えません: 容量不足') });
    await submit();
    button(OFFER)!.click();
    await settle();
    expect(errorArea()).toBe('端末に保存できませんでした: オフラインキューを使えません: 容量不足');
    expect(button(OFFER)).toBeDefined();
    expect(done.queued).not.toHaveBeenCalled();
  });
});
